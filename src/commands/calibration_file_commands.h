// Carrying a station's calibration (both axis scales and the nonlinear grid) to and from a gage
// calibration file the operator chooses in a native dialog.
#pragma once

#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

// Writes the calibration as it is when the command starts; refused without a grid.
BodyResult<Unit, CommandError> export_gage_calibration(CommandContext& context);

// Replaces both axis configurations (the file's scales, no offset, datum preset or pivot distance)
// and the grid: stored in one transaction, then put in the model, then announced.
BodyResult<Unit, CommandError> import_gage_calibration(CommandContext& context);

}  // namespace tabulon::commands
