/*
 * Each command takes the answer out of its context, posts a job that holds it and returns at once.
 * The job runs later with the hardware service and answers null, or an error text as a JSON
 * string. Because the answer was taken, the empty result a body returns is not sent to the page.
 */
#include "commands/hardware_commands.h"

#include <memory>
#include <thread>

#include "wire/json_writer.h"

namespace tabulon::commands {
namespace {

using hardware::HardwareService;

// The responder moves into a copyable job.
std::shared_ptr<Responder> later(CommandContext& context) {
  return std::make_shared<Responder>(take_answer(context));
}

void reject_with(Responder& responder, std::string_view text) {
  std::string json;
  wire::append_json_string(json, text);
  responder.reject(std::move(json));
}

}  // namespace

BodyResult<Unit, ErrorText> connect(CommandContext& context, std::string com_port) {
  auto responder = later(context);
  const auto pause = context.hardware->timings().connect_pause;
  // The job captures copies, not the context, which belongs to the call and may be gone when this
  // runs.
  context.hardware->post([responder, pause, com_port = std::move(com_port)](HardwareService& service) {
    // Looked up when the job runs, not when the command is called, so the name is checked against
    // the ports known at that moment.
    const hardware::DevicePort* found = hardware::find_port(service.available_ports, com_port);
    if (found == nullptr) return reject_with(*responder, kDevicePortNotFound);
    if (!service.connect(*found)) return reject_with(*responder, kChannelClosed);
    // Nothing else reaches the channel or the ports while the device opens.
    std::this_thread::sleep_for(pause);
    responder->resolve("null");
  });
  return {};
}

BodyResult<Unit, ErrorText> disconnect(CommandContext& context) {
  auto responder = later(context);
  context.hardware->post([responder](HardwareService& service) {
    // With the task gone there is no device left to close either.
    static_cast<void>(service.disconnect());
    responder->resolve("null");
  });
  return {};
}

BodyResult<Unit, ErrorText> autoconfigure_hardware(CommandContext& context) {
  auto responder = later(context);
  context.hardware->post([responder](HardwareService& service) {
    constexpr std::uint8_t kCountAxes = 2;
    if (!service.autoconfigure(kCountAxes)) return reject_with(*responder, kChannelClosed);
    responder->resolve("null");
  });
  return {};
}

}  // namespace tabulon::commands
