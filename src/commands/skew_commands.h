// Capturing the skew origin and the skew point from the current position, one coordinate or both.
#pragma once

#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

BodyResult<Unit, CommandError> set_skew_origin(CommandContext& context, bool set_x, bool set_y);
BodyResult<Unit, CommandError> set_skew_point(CommandContext& context, bool set_x, bool set_y);

}  // namespace tabulon::commands
