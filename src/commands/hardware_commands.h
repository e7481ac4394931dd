// The hardware commands: each queues one request for the hardware task and replies once it is
// queued; the task reports the outcome through events. The work runs on the hardware service's own
// thread, in the order the commands arrived, so no command worker waits for a port detection, a
// full channel or the pause after a connect.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

inline constexpr std::string_view kDevicePortNotFound = "Device port not found";
inline constexpr std::string_view kChannelClosed = "channel closed";

BodyResult<Unit, ErrorText> connect(CommandContext& context, std::string com_port);
BodyResult<Unit, ErrorText> disconnect(CommandContext& context);
BodyResult<Unit, ErrorText> autoconfigure_hardware(CommandContext& context);

}  // namespace tabulon::commands
