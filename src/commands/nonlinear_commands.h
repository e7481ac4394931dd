// Setting up the nonlinear calibration grid and recording or clearing one of its cells; every
// change is written through before the model takes it.
#pragma once

#include "commands/command_arguments.h"
#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "model/nonlinear_calibration.h"

namespace tabulon::commands {

// The invalid-argument error for a grid set-up that is refused, from the command or a file; none
// for a sound one.
std::optional<CommandError> grid_setup_refusal(model::GridSetupFault fault);

BodyResult<Unit, CommandError> init_nonlinear_configuration(CommandContext& context, LengthArgument reference_distance,
                                                            LengthArgument x_range, LengthArgument y_range);
BodyResult<Unit, CommandError> set_nonlinear_planar_reference_pos(CommandContext& context, GridIndex x, GridIndex y);
BodyResult<Unit, CommandError> unset_nonlinear_planar_reference_pos(CommandContext& context, GridIndex x,
                                                                    GridIndex y);

}  // namespace tabulon::commands
