// Baseline JFIF encoding of 8-bit RGB images with libjpeg-turbo's TurboJPEG interface, no chroma
// subsampling. The file is laid out as SOI, APP0 "JFIF" 1.02 (no units, density 1 x 1, no
// thumbnail), SOF0, the two quantisation tables, the four standard Huffman tables, SOS and the scan,
// EOI. One encoder keeps its TurboJPEG handle and scratch buffer for reuse; it belongs to one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace tabulon::platform::jpeg {

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // `rgb` holds at least width * height * 3 bytes, rows top to bottom without gaps; only those are
  // read. Errors are the encoder's own texts.
  base::Expected<std::vector<std::uint8_t>, std::string> encode_rgb(std::span<const std::uint8_t> rgb,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    int quality);
  // The same image with four bytes a pixel (R, G, B, unused): the same file as encode_rgb gives.
  base::Expected<std::vector<std::uint8_t>, std::string> encode_rgbx(std::span<const std::uint8_t> rgbx,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     int quality);

 private:
  base::Expected<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> pixels,
                                                                std::uint32_t width, std::uint32_t height,
                                                                int quality, bool four_bytes);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::vector<std::uint8_t> scratch_;
};

// libjpeg writes its quantisation tables before the frame header and JFIF version 1.01; this
// rewrites the header into the layout above. `jpeg` must be a complete file as libjpeg writes it.
// Returns false, leaving `out` unspecified, when the header is not of that shape.
bool lay_out_jfif_header(std::span<const std::uint8_t> jpeg, std::vector<std::uint8_t>& out);

}  // namespace tabulon::platform::jpeg
