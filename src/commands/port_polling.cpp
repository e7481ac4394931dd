#include "commands/port_polling.h"

#include "orvek/devices/errors.h"

namespace tabulon::commands {
namespace {

struct Loop {
  std::weak_ptr<hardware::SharedHardwareService> service;
  StopFlag stop;
  PollingChannels channels;
};

void detect_once(const std::shared_ptr<Loop>& loop, hardware::HardwareService& service);

// After the pause: the stop flag decides whether another detection follows.
void after_pause(const std::shared_ptr<Loop>& loop) {
  const auto service = loop->service.lock();
  if (!service) return;
  service->post_after(service->timings().poll_pause, [loop](hardware::HardwareService& locked) {
    if (loop->stop->load()) return loop->channels.finished();
    detect_once(loop, locked);
  });
}

void detect_once(const std::shared_ptr<Loop>& loop, hardware::HardwareService& service) {
  bool delivered = false;
  if (auto detected = service.detect()) {
    service.available_ports = std::move(*detected);
    delivered = loop->channels.refresh(service.available_ports);
  } else {
    delivered = loop->channels.error(detected.error().description);
  }
  // Nobody is left to show the list to.
  if (!delivered) return loop->channels.finished();
  after_pause(loop);
}

}  // namespace

void start_port_polling(const std::shared_ptr<hardware::SharedHardwareService>& service, StopFlag stop,
                        PollingChannels channels) {
  auto loop = std::make_shared<Loop>(Loop{service, std::move(stop), std::move(channels)});
  service->post([loop](hardware::HardwareService& locked) {
    if (!loop->channels.refresh(locked.available_ports)) return loop->channels.finished();
    // The first detection follows the cached list without a pause.
    detect_once(loop, locked);
  });
}

}  // namespace tabulon::commands
