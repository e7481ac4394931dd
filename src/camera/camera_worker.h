// The body of one camera's capture thread: open the camera, then capture, turn each frame into
// JPEG once and publish it to every subscriber, until nobody has been subscribed for the idle
// time-out. A capture or encoding error is reported and retried; a camera that gives no picture
// for the picture time-out (since it opened or since its last picture) has failed, and the worker
// ends with that error, which ends its streams instead of keeping their clients waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "camera/diagnostics.h"
#include "camera/frame_broadcast.h"
#include "platform/camera/camera_library.h"

namespace tabulon::camera {

struct WorkerTiming {
  std::chrono::milliseconds idle_timeout{5000};
  // Longer than a camera takes to deliver its first picture, and than the V4L2 capture waits.
  std::chrono::milliseconds picture_timeout{5000};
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

// "no picture from the camera for 5s", and the last capture or encoding error if there was one.
std::string no_picture_text(std::chrono::milliseconds timeout, std::string_view last_error);

// Success when retired for idleness; the library's error text when the camera cannot be opened;
// no_picture_text when it gives no picture for the picture time-out. The camera is released when
// it returns. Reports the opening on `sender`.
base::Expected<void, std::string> camera_worker(std::uint32_t index, const FrameSender& sender,
                                                const WorkerSetup& setup);

}  // namespace tabulon::camera
