// The axis corrections the operator sets by hand: each axis's linear correction and its datum, the
// three correction switches and the display units. Every change is written to the database first,
// reaches the model only once it is stored, and is then announced with its event.
#pragma once

#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "orvek/corrections/linear.h"

namespace tabulon::commands {

using orvek::corrections::linear::LinearAxisConfiguration;

BodyResult<Unit, CommandError> set_x_linear_axis_correction(CommandContext& context, LinearAxisConfiguration config);
BodyResult<Unit, CommandError> set_y_linear_axis_correction(CommandContext& context, LinearAxisConfiguration config);
BodyResult<Unit, CommandError> datum_x(CommandContext& context);
BodyResult<Unit, CommandError> datum_y(CommandContext& context);

// The switches answer null whatever happens, except that a database write that failed is
// reported; the model then keeps the value the database and the pages hold.
BodyResult<Unit, CommandError> set_enable_nonlinear_correction(CommandContext& context, bool enabled);
BodyResult<Unit, CommandError> set_enable_skew_correction(CommandContext& context, bool enabled);
BodyResult<Unit, CommandError> set_enable_x_only_operation(CommandContext& context, bool enabled);

BodyResult<Unit, CommandError> set_units(CommandContext& context, messages::Units units);

}  // namespace tabulon::commands
