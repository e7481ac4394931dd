// The hardware service: the handle through which the rest of the program reaches the device. It
// holds the only sender of the hardware command channel, the devices found by the last port
// detection and the hardware task's thread. The commands share it as SharedHardwareService, which
// runs all work on the service in turn on a thread of its own (see shared_hardware_service.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/expected.h"
#include "hardware/command_channel.h"
#include "hardware/hardware_task.h"
#include "hardware/held_port.h"
#include "messages/app_handle.h"
#include "orvek/devices/errors.h"
#include "orvek/messages/device_port.h"

namespace tabulon::hardware {

using orvek::messages::DevicePort;
// Detects the devices on the machine's ports; the held port, if any, is not probed but kept as given.
using PortDetection = std::function<base::Expected<std::vector<DevicePort>, orvek::devices::SerialPortError>(
    const std::optional<DevicePort>& held)>;

// Joins the hardware task once the channel has closed, so no task outlives its service.
class TaskHandle {
 public:
  explicit TaskHandle(std::thread thread) : thread_(std::move(thread)) {}
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&&) noexcept = delete;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  ~TaskHandle() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

struct HardwareService {
  std::vector<DevicePort> available_ports;
  TaskHandle task_handle;
  // Declared after the task handle: it closes the channel first, so the task ends before the join.
  CommandSender sender;
  PortDetection detect_ports;
  std::shared_ptr<const HeldPort> held_port = std::make_shared<HeldPort>();  // the task's

  // One detection that leaves the port of the hardware task alone.
  base::Expected<std::vector<DevicePort>, orvek::devices::SerialPortError> detect() const {
    return detect_ports(held_port->current());
  }

  // Each sends exactly one request, waiting for room, inside its span.
  SendResult connect(const DevicePort& port) const;
  SendResult disconnect() const;
  SendResult autoconfigure(std::uint8_t count_axes) const;

  // Drops the sender and waits for the task to end (tests; the program keeps its service).
  void close();
};

// Creates the channel, starts the hardware task on its own thread with an empty device slot, then
// detects the ports on the calling thread; a failed detection leaves the list empty. The task's
// connects open their port with `open_link`.
HardwareService start_hardware_service(const AppHandle& app, PortDetection detect_ports, TaskTimings timings = {},
                                       orvek::devices::LinkOpener open_link = orvek::devices::open_serial_link);

// The first detected port whose name is exactly `com_port` (no case folding, no trimming).
const DevicePort* find_port(const std::vector<DevicePort>& ports, std::string_view com_port);

}  // namespace tabulon::hardware
