// The port-polling loop behind poll_available_ports: the cached port list first, then a detection
// about once a second, each result cached in the hardware service and sent to the page. Each
// detection is a job of the hardware service (so it takes its turn with the hardware commands); the
// pause between two is a timer. The loop ends after a pause that finds its stop flag set, or as
// soon as the page can no longer be reached.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/task_registry.h"
#include "hardware/shared_hardware_service.h"
#include "orvek/messages/device_port.h"

namespace tabulon::commands {

struct PollingChannels {
  // Each returns false once the page is gone.
  std::function<bool(const std::vector<orvek::messages::DevicePort>&)> refresh;
  std::function<bool(const std::string&)> error;
  // Called once, on the service thread, when the loop has ended.
  std::function<void()> finished;
};

void start_port_polling(const std::shared_ptr<hardware::SharedHardwareService>& service, StopFlag stop,
                        PollingChannels channels);

}  // namespace tabulon::commands
