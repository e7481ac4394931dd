/*
 * Starts the port polling with a stop flag and callbacks to the page, and stops a task by its id.
 * The command returns once polling is started, and its reply is sent later through the responder
 * taken here.
 */
#include "commands/task_commands.h"

#include <memory>

#include "commands/port_polling.h"

namespace tabulon::commands {

BodyResult<Unit, ErrorText> poll_available_ports(CommandContext& context,
                                                 Channel<std::vector<orvek::messages::DevicePort>> on_refresh,
                                                 Channel<std::string> on_error) {
  // Registered before polling starts, so a stop can find the flag, and before on_refresh is moved
  // from below.
  StopFlag stop = context.tasks->register_task(on_refresh.id());
  auto responder = std::make_shared<Responder>(take_answer(context));
  // std::function needs copyable callables, so the lambdas share these objects through pointers.
  auto refresh = std::make_shared<Channel<std::vector<orvek::messages::DevicePort>>>(std::move(on_refresh));
  auto error = std::make_shared<Channel<std::string>>(std::move(on_error));
  PollingChannels channels;
  channels.refresh = [refresh](const std::vector<orvek::messages::DevicePort>& ports) { return refresh->send(ports); };
  channels.error = [error](const std::string& text) { return error->send(text); };
  channels.finished = [responder] { responder->resolve("null"); };
  start_port_polling(context.hardware, std::move(stop), std::move(channels));
  return {};
}

BodyResult<Unit, NeverFails> stop_task(CommandContext& context, std::uint32_t id) {
  context.tasks->stop(id);
  return {};
}

}  // namespace tabulon::commands
