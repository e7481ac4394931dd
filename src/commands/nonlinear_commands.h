// Setting up the nonlinear calibration grid and recording or clearing one of its cells; every
// change is written through before the model takes it.
#pragma once

#include "commands/command_arguments.h"
#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

BodyResult<Unit, CommandError> init_nonlinear_configuration(CommandContext& context, LengthArgument reference_distance,
                                                            LengthArgument x_range, LengthArgument y_range);
BodyResult<Unit, CommandError> set_nonlinear_planar_reference_pos(CommandContext& context, GridIndex x, GridIndex y);
BodyResult<Unit, CommandError> unset_nonlinear_planar_reference_pos(CommandContext& context, GridIndex x,
                                                                    GridIndex y);

}  // namespace tabulon::commands
