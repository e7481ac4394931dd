// The operator's measurement commands: the four starts, renaming, clearing everything, the
// capture of the current position into the measurement in progress, and how many recorded
// measurements are not saved yet.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

BodyResult<Unit, CommandError> start_measure_point(CommandContext& context);
BodyResult<Unit, CommandError> start_measure_line(CommandContext& context);
BodyResult<Unit, CommandError> start_measure_line_straightness(CommandContext& context);
BodyResult<Unit, CommandError> start_measure_arc_length(CommandContext& context);
BodyResult<Unit, CommandError> rename_measurement(CommandContext& context, std::string uuid, std::string name);
BodyResult<Unit, CommandError> reset_free_roam(CommandContext& context);
BodyResult<Unit, CommandError> add_point(CommandContext& context, bool finish_compound_measure);
// The page asks before a reset throws the records away.
BodyResult<std::uint32_t, CommandError> unsaved_measurement_count(CommandContext& context);

}  // namespace tabulon::commands
