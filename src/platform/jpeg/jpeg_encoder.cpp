/*
 * Compresses pixels with TurboJPEG into a reused scratch buffer, then copies the result into a new
 * vector with its header segments in another order. Both public encoders lead to one private
 * method and differ only in the bytes per pixel. The reordering first indexes the segments up to
 * the start of the scan, then copies them kind by kind and appends the rest unchanged, so the
 * output is as long as the input.
 */
#include "platform/jpeg/jpeg_encoder.h"

#include <turbojpeg.h>

#include <cstring>
#include <limits>

namespace tabulon::platform::jpeg {
namespace {

// The second byte of each JPEG marker, after FF. SOS ends the header: compressed data follows it,
// which cannot be walked by segment lengths.
constexpr std::uint8_t kApp0 = 0xE0, kDqt = 0xDB, kSof0 = 0xC0, kDht = 0xC4, kSos = 0xDA;

// Positions refer to the input file, so reordering needs no copy of the segments themselves.
struct Segment {
  std::uint8_t marker;
  std::size_t offset;  // of the FF byte
  std::size_t length;  // marker and payload
};

std::string encoder_error(tjhandle handle) {
  const char* text = tjGetErrorStr2(handle);
  return text != nullptr ? text : "unknown encoder error";
}

}  // namespace

// Owns the TurboJPEG handle and keeps its type out of the header. Copying is off because two
// owners would destroy the same handle twice.
struct JpegEncoder::Handle {
  tjhandle tj = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (tj != nullptr) tjDestroy(tj);
  }
};

// A failed start leaves the handle null; encode then reports it at each call, as a constructor has
// no result to return.
JpegEncoder::JpegEncoder() : handle_(std::make_unique<Handle>()) { handle_->tj = tjInitCompress(); }

// Defined here because unique_ptr can only delete Handle where its type is complete.
JpegEncoder::~JpegEncoder() = default;

base::Expected<std::vector<std::uint8_t>, std::string> JpegEncoder::encode_rgb(std::span<const std::uint8_t> rgb,
                                                                               std::uint32_t width,
                                                                               std::uint32_t height, int quality) {
  return encode(rgb, width, height, quality, false);
}

base::Expected<std::vector<std::uint8_t>, std::string> JpegEncoder::encode_rgbx(std::span<const std::uint8_t> rgbx,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height, int quality) {
  return encode(rgbx, width, height, quality, true);
}

base::Expected<std::vector<std::uint8_t>, std::string> JpegEncoder::encode(std::span<const std::uint8_t> pixels,
                                                                           std::uint32_t width, std::uint32_t height,
                                                                           int quality, bool four_bytes) {
  if (handle_->tj == nullptr) return base::unexpected(std::string("cannot start the JPEG encoder"));
  // The JPEG frame header stores each side in 16 bits. Refusing zero also protects the division by
  // `width` below.
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    return base::unexpected("invalid image size " + std::to_string(width) + "x" + std::to_string(height) +
                            " (1 to 65535 pixels each way)");
  }
  const std::size_t pixel_bytes = four_bytes ? 4 : 3;
  // Dividing avoids the overflow a product could have. For 10 x 4 RGB pixels, 119 bytes give 119 /
  // 3 / 10 = 3 rows and are refused; 120 bytes give 4 and pass.
  if (pixels.size() / pixel_bytes / width < height) return base::unexpected(std::string("image buffer too small"));

  const unsigned long bound = tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_444);
  if (bound == static_cast<unsigned long>(-1)) return base::unexpected(encoder_error(handle_->tj));
  // The buffer only grows, so a smaller image after a large one allocates nothing here.
  if (scratch_.size() < bound) scratch_.resize(bound);
  unsigned char* out = scratch_.data();
  // Goes in as the capacity of the buffer and comes back as the length of the finished file.
  unsigned long size = bound;
  // The scratch buffer is large enough for any image of this size, so TurboJPEG never reallocates it.
  if (tjCompress2(handle_->tj, pixels.data(), static_cast<int>(width), 0, static_cast<int>(height),
                  four_bytes ? TJPF_RGBX : TJPF_RGB, &out, &size, TJSAMP_444, quality, TJFLAG_NOREALLOC) != 0) {
    return base::unexpected(encoder_error(handle_->tj));
  }
  std::vector<std::uint8_t> jpeg;
  if (!lay_out_jfif_header(std::span(scratch_.data(), size), jpeg)) {
    return base::unexpected(std::string("unexpected header layout from the encoder"));
  }
  return jpeg;
}

// `jpeg` must not point into `out`, which is cleared and refilled while `jpeg` is still being
// read.
bool lay_out_jfif_header(std::span<const std::uint8_t> jpeg, std::vector<std::uint8_t>& out) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  std::vector<Segment> segments;
  std::size_t pos = 2;
  // Zero means not found yet; no segment can start there, as the first two bytes are the SOI
  // marker.
  std::size_t scan = 0;
  while (scan == 0) {
    if (pos + 4 > jpeg.size() || jpeg[pos] != 0xFF) return false;
    const std::uint8_t marker = jpeg[pos + 1];
    // The big-endian length field counts itself but not the marker, hence the 2: FF E0 00 10 gives
    // 2 + 16 = 18 bytes.
    const std::size_t length = 2 + ((std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3]);
    if (pos + length > jpeg.size()) return false;
    if (marker == kSos) {
      scan = pos;
    } else {
      segments.push_back({marker, pos, length});
      pos += length;
    }
  }
  out.clear();
  out.reserve(jpeg.size());
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
  std::size_t written = 0;
  // The inner loop keeps file order within a kind, so APP0, DQT, DQT, SOF0, DHT becomes APP0,
  // SOF0, DQT, DQT, DHT.
  for (std::uint8_t marker : {kApp0, kSof0, kDqt, kDht}) {
    for (const Segment& s : segments) {
      if (s.marker != marker) continue;
      // Remembers where the copy starts, because the version is patched in the output; the input
      // is read-only.
      const std::size_t at = out.size();
      const std::span<const std::uint8_t> segment = jpeg.subspan(s.offset, s.length);
      out.insert(out.end(), segment.begin(), segment.end());
      // "JFIF\0" then the version: major at +9, minor at +10 from the marker.
      if (marker == kApp0 && s.length >= 11 && std::memcmp(&out[at + 4], "JFIF", 5) == 0) out[at + 10] = 0x02;
      ++written;
    }
  }
  if (written != segments.size()) return false;  // a segment of a kind this layout does not place
  const std::span<const std::uint8_t> rest = jpeg.subspan(scan);
  out.insert(out.end(), rest.begin(), rest.end());
  return true;
}

}  // namespace tabulon::platform::jpeg
