// The body of one camera's capture thread: open the camera, then capture, turn each frame into
// JPEG once and publish it to every subscriber, until nobody has been subscribed for the idle
// time-out. Capture and encoding errors never end it; they are reported and retried.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "camera/diagnostics.h"
#include "camera/frame_broadcast.h"
#include "platform/camera/camera_library.h"
#include "wire/expected.h"

namespace tabulon::camera {

struct WorkerTiming {
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds after_capture_failure{50};
  std::chrono::milliseconds after_encode_failure{10};
  std::chrono::milliseconds after_frame{33};
};

// The worker's clock and pause; tests hand in a simulated pair.
struct WorkerClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the real sleep
};

struct WorkerSetup {
  platform::camera::CameraLibrary* library = nullptr;
  WorkerTiming timing;
  WorkerClock clock;
  Diagnostics diagnostics;
};

// Success when retired for idleness; the library's error text when the camera cannot be opened.
// The camera is released when it returns. Reports the opening outcome on `sender`.
wire::Expected<void, std::string> camera_worker(std::uint32_t index, const FrameSender& sender,
                                                const WorkerSetup& setup);

}  // namespace tabulon::camera
