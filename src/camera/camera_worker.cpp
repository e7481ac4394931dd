#include "camera/camera_worker.h"

#include <thread>

#include "camera/frame_jpeg.h"

namespace tabulon::camera {

wire::Expected<void, std::string> camera_worker(std::uint32_t index, const FrameSender& sender,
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
  if (!camera) return wire::unexpected(std::move(camera).error());
  sender.report_streaming();

  FrameEncoder encoder;
  auto last_active = setup.clock.now();
  for (;;) {
    const std::size_t subscribers = sender.subscriber_count();
    const auto now = setup.clock.now();
    if (subscribers > 0) {
      last_active = now;
    } else if (now > last_active && now - last_active >= setup.timing.idle_timeout) {
      setup.diagnostics("camera worker " + name + " idle for 5s, retiring");
      return {};  // `camera` goes out of scope here: the stream stops and the device is released
    }

    auto frame = (*camera)->capture();
    if (!frame) {
      setup.diagnostics("camera " + name + " frame error: " + frame.error());
      pause(setup.timing.after_capture_failure);
      continue;
    }
    auto jpeg = encoder.to_jpeg(*frame);
    if (!jpeg) {
      setup.diagnostics("camera " + name + " frame sanitize error: " + jpeg.error());
      pause(setup.timing.after_encode_failure);
      continue;
    }
    sender.send(std::make_shared<const std::vector<std::uint8_t>>(std::move(*jpeg)));  // dropped when nobody listens
    pause(setup.timing.after_frame);
  }
}

}  // namespace tabulon::camera
