#include "shell/startup/early_port_detection.h"

#include <thread>

namespace tabulon::shell::startup {

EarlyPortDetection::EarlyPortDetection(hardware::PortDetection detect) : detect_(std::move(detect)) {}

void EarlyPortDetection::begin() {
  std::lock_guard lock(mutex_);
  if (early_ || taken_) return;
  std::packaged_task<Result()> task([detect = detect_] { return detect(std::nullopt); });
  early_ = task.get_future().share();
  // Detached: the process may end while a port is still being probed, and only the hardware
  // service's start waits for the result.
  std::thread(std::move(task)).detach();
}

std::optional<std::shared_future<EarlyPortDetection::Result>> EarlyPortDetection::take_early() {
  std::lock_guard lock(mutex_);
  if (taken_) return std::nullopt;
  taken_ = true;
  return early_;
}

hardware::PortDetection EarlyPortDetection::first_from_early() {
  return [self = shared_from_this()](const std::optional<hardware::DevicePort>& held) -> Result {
    if (!held) {
      if (auto early = self->take_early()) return early->get();
    }
    return self->detect_(held);
  };
}

}  // namespace tabulon::shell::startup
