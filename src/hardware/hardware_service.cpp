/*
 * Turns each call on the service into one request on the command channel, and builds the service
 * around a newly started task thread. The thread takes the receiver and the service keeps the
 * sender, so dropping that sender is what lets the task end. Both sides share one HeldPort: the
 * task sets it, and the service's detections read it.
 */
#include "hardware/hardware_service.h"

#include <string>

#include "platform/log/log.h"

namespace tabulon::hardware {
namespace {

// `entered` lives until the send has returned, so the time spent waiting for room in the channel
// falls inside the span.
SendResult send_in_span(const CommandSender& sender, HardwareCommand command, const char* name, log::Fields fields) {
  const log::Span span(name, log::Level::Info, std::string(kHardwareTarget), std::move(fields));
  const auto entered = span.enter();
  return sender.send(std::move(command));
}

}  // namespace

SendResult HardwareService::connect(const DevicePort& port) const {
  return send_in_span(sender, {HardwareCommand::Connect{port}}, "connect",
                      {{"port", orvek::messages::debug_text(port)}});
}

SendResult HardwareService::disconnect() const {
  return send_in_span(sender, {HardwareCommand::Disconnect{}}, "disconnect", {});
}

// The axis count goes only into the span's fields. The request itself is empty, so counts of 2 and
// 3 queue the same thing.
SendResult HardwareService::autoconfigure(std::uint8_t count_axes) const {
  return send_in_span(sender, {HardwareCommand::Autoconfigure{}}, "autoconfigure",
                      {{"count_axes", std::to_string(count_axes)}});
}

void HardwareService::close() {
  // This must come before the join: the task's loop runs until it sees the channel closed, so with
  // the sender still held the join would not return.
  sender = CommandSender(nullptr);
  task_handle.join();
}

HardwareService start_hardware_service(const AppHandle& app, PortDetection detect_ports, TaskTimings timings,
                                       orvek::devices::LinkOpener open_link) {
  auto [sender, receiver] = command_channel(kCommandChannelCapacity);
  auto held_port = std::make_shared<HeldPort>();
  std::thread task([state = HardwareTaskState{app, std::move(receiver), {}, timings, held_port,
                                              std::move(open_link)}]() mutable {
    hardware_message_task(std::move(state));
  });
  std::vector<DevicePort> found;
  // A failed listing is no failure of the start: the list stays empty until a poll finds devices.
  // The task has nothing open yet.
  if (auto detected = detect_ports(std::nullopt)) found = std::move(*detected);
  return HardwareService{std::move(found), TaskHandle(std::move(task)), std::move(sender), std::move(detect_ports),
                         std::move(held_port)};
}

// The result points into `ports`, so it holds only while that vector is neither changed nor
// destroyed. Copy the port before storing a new detection over the list.
const DevicePort* find_port(const std::vector<DevicePort>& ports, std::string_view com_port) {
  for (const DevicePort& port : ports) {
    if (port.com_port == com_port) return &port;
  }
  return nullptr;
}

}  // namespace tabulon::hardware
