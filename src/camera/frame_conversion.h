// Conversion of captured frames to 8-bit RGB (R, G, B per pixel, rows top to bottom, no gaps),
// with integer arithmetic only. YUYV and NV12 use BT.601 limited-range YCbCr.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/camera/camera_library.h"
#include "wire/expected.h"

namespace tabulon::camera {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One BT.601 limited-range sample to RGB, clamped to 0..255.
Rgb ycbcr_to_rgb(std::uint8_t y, std::uint8_t u, std::uint8_t v);

// Converts into `rgb` (resized to fit). Frames whose length or size breaks their format's rules,
// and MJPEG or unknown formats, are refused with a text saying why.
wire::Expected<void, std::string> convert_to_rgb(const platform::camera::CapturedFrame& frame,
                                                 std::vector<std::uint8_t>& rgb);

}  // namespace tabulon::camera
