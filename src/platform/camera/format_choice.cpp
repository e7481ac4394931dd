#include "platform/camera/format_choice.h"

#include <algorithm>

namespace tabulon::platform::camera {

bool is_choosable(PixelFormat format) {
  switch (format) {
    case PixelFormat::Mjpeg:
    case PixelFormat::Yuyv:
    case PixelFormat::Nv12:
    case PixelFormat::Rgb24:
    case PixelFormat::Bgr24:
      return true;
    case PixelFormat::Grey:
    case PixelFormat::Other:
      return false;
  }
  return false;
}

std::optional<CameraFormat> choose_format(const std::vector<CameraFormat>& offered) {
  // The top frame rate is taken among the usable formats only, so a device whose fastest modes
  // are all grey (or of a kind we cannot convert) still opens with its best colour mode.
  std::vector<CameraFormat> usable;
  for (const CameraFormat& f : offered) {
    if (is_choosable(f.pixel_format)) usable.push_back(f);
  }
  if (usable.empty()) return std::nullopt;
  const double top_rate =
      std::max_element(usable.begin(), usable.end(), [](const auto& a, const auto& b) {
        return a.frame_rate < b.frame_rate;
      })->frame_rate;
  std::optional<CameraFormat> best;
  for (const CameraFormat& f : usable) {
    if (f.frame_rate != top_rate) continue;
    // ">=" lets a later format of equal resolution win.
    if (!best || std::pair(f.width, f.height) >= std::pair(best->width, best->height)) best = f;
  }
  return best;
}

}  // namespace tabulon::platform::camera
