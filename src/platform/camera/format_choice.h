// Which of a device's formats a camera is opened with: among the formats this program can turn
// into JPEG (MJPEG, YUYV, NV12, 24-bit RGB and BGR; grey is never chosen), the highest frame rate
// first, then the greatest resolution (width, then height); among equals the one listed last.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/camera/camera_library.h"

namespace tabulon::platform::camera {

// The end of the error text when no format qualifies.
inline constexpr std::string_view kNoFormatText = "Failed to fulfill requested format";

bool is_choosable(PixelFormat format);

std::optional<CameraFormat> choose_format(const std::vector<CameraFormat>& offered);

}  // namespace tabulon::platform::camera
