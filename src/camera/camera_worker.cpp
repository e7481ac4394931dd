/*
 * Runs one camera's capture loop on the calling thread until it goes idle, stops giving pictures
 * or fails to open. Each round checks the two time-outs, captures, encodes and sends, then pauses;
 * a failed capture or encoding skips to the next round after its own pause.
 */
#include "camera/camera_worker.h"

#include <thread>

#include "camera/frame_jpeg.h"

namespace tabulon::camera {

std::string no_picture_text(std::chrono::milliseconds timeout, std::string_view last_error) {
  const auto ms = timeout.count();
  // Whole seconds are shortened: 5000 gives "5s", 1500 gives "1500ms".
  std::string text = "no picture from the camera for " +
                     (ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms");
  if (!last_error.empty()) text += ": " + std::string(last_error);
  return text;
}

base::Expected<void, std::string> camera_worker(std::uint32_t index, const FrameSender& sender,
                                                const WorkerSetup& setup) {
  const std::string name = std::to_string(index);
  const auto pause = [&](std::chrono::milliseconds d) {
    if (setup.clock.sleep) {
      setup.clock.sleep(d);
    } else {
      std::this_thread::sleep_for(d);
    }
  };

  auto camera = setup.library->open(index);
  if (!camera) return base::unexpected(std::move(camera).error());
  // Reported only once the camera is open, so a failed open returns its error without announcing a
  // stream.
  sender.report_streaming();

  FrameEncoder encoder;
  // A clock reading earlier than one of these counts as no time passed.
  const auto passed = [](auto now, auto since, std::chrono::milliseconds limit) {
    return now > since && now - since >= limit;
  };
  auto last_active = setup.clock.now();
  auto last_picture = last_active;
  std::string last_error;
  for (;;) {
    const std::size_t subscribers = sender.subscriber_count();
    const auto now = setup.clock.now();
    // Idleness is tested before the picture time-out, so when both have run out with nobody
    // subscribed the worker retires with success.
    if (subscribers > 0) {
      last_active = now;
    } else if (passed(now, last_active, setup.timing.idle_timeout)) {
      setup.diagnostics("camera worker " + name + " idle for 5s, retiring");
      return {};  // `camera` goes out of scope here: the stream stops and the device is released
    }
    // Failures do not move last_picture, so a camera that keeps failing ends here with its latest
    // error. The test runs between captures and cannot interrupt one that blocks.
    if (passed(now, last_picture, setup.timing.picture_timeout)) {
      return base::unexpected(no_picture_text(setup.timing.picture_timeout, last_error));
    }

    auto frame = (*camera)->capture();
    if (!frame) {
      setup.diagnostics("camera " + name + " frame error: " + frame.error());
      last_error = std::move(frame).error();
      pause(setup.timing.after_capture_failure);
      continue;
    }
    auto jpeg = encoder.to_jpeg(*frame);
    if (!jpeg) {
      setup.diagnostics("camera " + name + " frame sanitize error: " + jpeg.error());
      last_error = std::move(jpeg).error();
      pause(setup.timing.after_encode_failure);
      continue;
    }
    // The clock is read again because capture and encoding took time since `now`. Clearing the
    // error keeps an old, recovered failure out of a later time-out text.
    last_picture = setup.clock.now();
    last_error.clear();
    sender.send(std::make_shared<const std::vector<std::uint8_t>>(std::move(*jpeg)));  // dropped when nobody listens
    pause(setup.timing.after_frame);
  }
}

}  // namespace tabulon::camera
