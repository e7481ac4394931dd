// The port polling the device selector shows while no device is connected, and the stop of such a
// long-running command by its task id. poll_available_ports replies only once its loop has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/channel.h"
#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "orvek/messages/device_port.h"

namespace tabulon::commands {

BodyResult<Unit, ErrorText> poll_available_ports(CommandContext& context,
                                                 Channel<std::vector<orvek::messages::DevicePort>> on_refresh,
                                                 Channel<std::string> on_error);
BodyResult<Unit, NeverFails> stop_task(CommandContext& context, std::uint32_t id);

}  // namespace tabulon::commands
