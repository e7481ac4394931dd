// The start-up's port detection, begun as soon as the program knows it is the only instance, so
// that the probing of silent ports (at least 100 ms per probe, several probes and speeds per port)
// runs beside the splash window's pauses instead of after them. The hardware service's first
// detection takes its result, waiting for it if it has not finished; every later detection (the
// main page's port polling) runs afresh.
#pragma once

#include <future>
#include <memory>
#include <mutex>

#include "hardware/hardware_service.h"

namespace tabulon::shell::startup {

class EarlyPortDetection : public std::enable_shared_from_this<EarlyPortDetection> {
 public:
  explicit EarlyPortDetection(hardware::PortDetection detect);

  // Starts the detection, with no port held, on a thread of its own; once only.
  void begin();

  // A detection whose first call with no held port, once begun, answers with the early result;
  // any other call is the detection itself. It keeps this object alive.
  hardware::PortDetection first_from_early();

 private:
  using Result = base::Expected<std::vector<hardware::DevicePort>, orvek::devices::SerialPortError>;
  // Whether the early result is there to take; marks it taken.
  std::optional<std::shared_future<Result>> take_early();

  hardware::PortDetection detect_;
  std::mutex mutex_;
  std::optional<std::shared_future<Result>> early_;
  bool taken_ = false;
};

}  // namespace tabulon::shell::startup
