// Conversion of captured frames to 8-bit RGB (R, G, B per pixel, rows top to bottom, no gaps),
// with integer arithmetic only. YUYV and NV12 use BT.601 limited-range YCbCr.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"
#include "platform/camera/camera_library.h"

namespace tabulon::camera {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One BT.601 limited-range sample to RGB, clamped to 0..255.
Rgb ycbcr_to_rgb(std::uint8_t y, std::uint8_t u, std::uint8_t v);

// Converts into `rgb` (resized to fit). Frames whose length or size breaks their format's rules,
// and MJPEG or unknown formats, are refused with a text saying why.
base::Expected<void, std::string> convert_to_rgb(const platform::camera::CapturedFrame& frame,
                                                 std::vector<std::uint8_t>& rgb);

// YUYV to four bytes a pixel, R, G, B and an unused 255: the very values convert_to_rgb gives,
// laid out for the encoder's fast path and converted sixteen pixels at a time where the processor
// can (AVX2). Refused like convert_to_rgb when the length is not made of whole 4-byte groups.
base::Expected<void, std::string> convert_yuyv_to_rgbx(std::span<const std::uint8_t> yuyv,
                                                       std::vector<std::uint8_t>& rgbx);

}  // namespace tabulon::camera
