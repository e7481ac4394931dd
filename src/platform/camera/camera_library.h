// What the program uses of the machine's cameras: list the video-capture devices, open one by its
// index with the format rule of format_choice.h, and capture frames from it. Real cameras come from
// V4L2; synthetic test-pattern cameras stand in where there is none (synthetic_camera.h).
// Implementations are safe to call from any thread; one OpenCamera belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/expected.h"

namespace tabulon::platform::camera {

// The pixel formats a frame can arrive in; Other stands for anything this program cannot convert.
enum class PixelFormat : std::uint8_t { Mjpeg, Yuyv, Nv12, Grey, Rgb24, Bgr24, Other };

// One format a device offers.
struct CameraFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double frame_rate = 0;  // frames per second
  PixelFormat pixel_format = PixelFormat::Other;

  friend bool operator==(const CameraFormat&, const CameraFormat&) = default;
};

// One frame as the device delivered it.
struct CapturedFrame {
  PixelFormat pixel_format = PixelFormat::Other;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;
};

// One entry of the device list, in enumeration order (`index` is the position, from 0).
struct CameraDevice {
  std::uint32_t index = 0;
  std::string name;  // the device's own name, unchanged; need not be unique
  std::string link;  // where the device lives, such as /dev/video0
};

// A camera opened with its chosen format and streaming; destroying it stops the stream and
// releases the device.
class OpenCamera {
 public:
  virtual ~OpenCamera() = default;
  // Blocks until the device delivers the next frame.
  virtual base::Expected<CapturedFrame, std::string> capture() = 0;
  virtual CameraFormat format() const = 0;
};

// The failure of opening an index that no device has, naming the index as it was asked for.
inline std::string no_camera_text(std::uint32_t index) { return "no camera with index " + std::to_string(index); }

class CameraLibrary {
 public:
  virtual ~CameraLibrary() = default;
  virtual base::Expected<std::vector<CameraDevice>, std::string> list_devices() = 0;
  // Opens the camera at `index`, sets the format choose_format picks and starts the stream.
  virtual base::Expected<std::unique_ptr<OpenCamera>, std::string> open(std::uint32_t index) = 0;
};

}  // namespace tabulon::platform::camera
