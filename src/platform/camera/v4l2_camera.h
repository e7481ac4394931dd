// Real cameras through V4L2: the video-capture nodes /dev/video* (metadata and output nodes are
// left out), in ascending node number; opened with the format choose_format picks, streaming
// through four memory-mapped buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/camera/camera_library.h"

namespace tabulon::platform::camera {

// `device_folder` is where the video nodes live (/dev; tests pass an empty folder).
std::unique_ptr<CameraLibrary> make_v4l2_library(std::filesystem::path device_folder = "/dev");

// The pixel format of a V4L2 four-character code.
PixelFormat pixel_format_of_fourcc(std::uint32_t fourcc);

}  // namespace tabulon::platform::camera
