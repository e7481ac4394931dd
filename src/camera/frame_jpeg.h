// One captured frame to the bytes of one complete JPEG image: an MJPEG frame is checked and cut
// after its end-of-image marker, never decoded; any other frame is converted to RGB and encoded
// at quality 60.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"
#include "platform/camera/camera_library.h"
#include "platform/jpeg/jpeg_encoder.h"

namespace tabulon::camera {

inline constexpr int kJpegQuality = 60;

// A copy of the frame from its start marker (at offset 0) to its end-of-image marker. The end is
// found by walking the segments (and the entropy-coded data after each scan), so an FF D9 inside a
// segment, such as an embedded thumbnail's, does not end the image.
base::Expected<std::vector<std::uint8_t>, std::string> sanitize_mjpeg_frame(std::span<const std::uint8_t> raw);

// Keeps the encoder and the RGB scratch buffer between frames; one per capture thread.
class FrameEncoder {
 public:
  // Errors read "jpeg encode error: " and the conversion's or the encoder's text.
  base::Expected<std::vector<std::uint8_t>, std::string> encode_frame_jpeg(
      const platform::camera::CapturedFrame& frame);

  // MJPEG frames through sanitize_mjpeg_frame, every other format through encode_frame_jpeg.
  base::Expected<std::vector<std::uint8_t>, std::string> to_jpeg(const platform::camera::CapturedFrame& frame);

 private:
  platform::jpeg::JpegEncoder encoder_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace tabulon::camera
