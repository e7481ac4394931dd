// Synthetic test-pattern cameras for machines without one (tests, demos): each offers one format
// at 30 frames per second and delivers colour bars with a moving square, in that format. Failures
// can be injected: a camera that cannot be opened, one whose every capture fails, or one whose
// captures fail after its first N frames (a camera unplugged while it streams).
//
// The setting TABULON_SYNTHETIC_CAMERAS lists them, comma-separated, each
//   FORMAT:WIDTHxHEIGHT[:fail-open][:fail-capture|:fail-capture-after=N]
// with FORMAT one of mjpeg, yuyv, nv12, grey, rgb24, bgr24; for example
//   TABULON_SYNTHETIC_CAMERAS=yuyv:640x480,mjpeg:1280x720:fail-capture
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/camera/camera_library.h"

namespace tabulon::platform::camera {

inline constexpr std::string_view kSyntheticCamerasVariable = "TABULON_SYNTHETIC_CAMERAS";

struct SyntheticCameraSpec {
  PixelFormat pixel_format = PixelFormat::Yuyv;
  std::uint32_t width = 640;
  std::uint32_t height = 480;
  bool fail_open = false;
  bool fail_capture = false;
  std::uint64_t frames_before_failure = 0;  // with fail_capture: the captures that succeed first
};

// Reads the setting's value; an entry that cannot be read is the error, naming it.
base::Expected<std::vector<SyntheticCameraSpec>, std::string> parse_synthetic_cameras(std::string_view text);

std::string_view pixel_format_name(PixelFormat format);

// The cameras in the order given, as a library of their own.
std::unique_ptr<CameraLibrary> make_synthetic_library(std::vector<SyntheticCameraSpec> cameras);

// One frame of the pattern in the camera's format (for MJPEG, a complete JPEG followed by a few
// stray bytes, as some cameras deliver them).
CapturedFrame synthetic_frame(const SyntheticCameraSpec& spec, std::uint64_t number);

}  // namespace tabulon::platform::camera
