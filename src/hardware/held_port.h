// The port the hardware task has open (or is opening), as the task announces it. Port detection
// runs on another thread and reads it so that it never probes that port: a probe would write into
// the running device's stream, and the open port's lock would make it vanish from the list.
#pragma once

#include <mutex>
#include <optional>

#include "orvek/messages/device_port.h"

namespace tabulon::hardware {

class HeldPort {
 public:
  void hold(orvek::messages::DevicePort port) {
    const std::lock_guard lock(mutex_);
    port_ = std::move(port);
  }
  void release() {
    const std::lock_guard lock(mutex_);
    port_.reset();
  }
  std::optional<orvek::messages::DevicePort> current() const {
    const std::lock_guard lock(mutex_);
    return port_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<orvek::messages::DevicePort> port_;
};

}  // namespace tabulon::hardware
