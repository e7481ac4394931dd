#include "commands/nonlinear_commands.h"

#include "model/model_events.h"
#include "model/nonlinear_calibration.h"

namespace tabulon::commands {
namespace {

using model::CalibrationPoint;
using model::GridSetupFault;

// Stores the grid with one cell changed, and only then puts it into the model, so a failed write
// leaves the model and the pages with the stored truth. Then the grid, the position and the list
// go out. The store writes only the rows that differ from the stored ones, so the model lock is
// held for a statement or two rather than one per filled cell; what it stores is the whole-grid
// rewrite's.
BodyResult<Unit, CommandError> write_cell(CommandContext& context, GridIndex x, GridIndex y,
                                          std::optional<CalibrationPoint> value) {
  model::Model& m = *context.model;
  model::NonlinearCalibration changed = *m.nonlinear_calibration;
  // An index outside the grid changes nothing, yet still saves and reports.
  if (std::optional<CalibrationPoint>* cell = changed.grid.get(x.value, y.value)) *cell = value;
  if (auto saved = model::save_nonlinear_planar_changes(m.db_pool, changed); !saved) {
    return base::unexpected(CommandError::database(std::move(saved).error()));
  }
  m.nonlinear_calibration = std::move(changed);
  if (auto r = emitted(model::emit_non_linear_correction_updated(m, context.app)); !r) return r;
  if (auto r = emitted(model::emit_position_updated(m, context.app)); !r) return r;
  return emitted(model::emit_free_measurement(m, context.app));
}

}  // namespace

std::optional<CommandError> grid_setup_refusal(GridSetupFault fault) {
  switch (fault) {
    case GridSetupFault::None: return std::nullopt;
    case GridSetupFault::ReferenceDistance:
      return CommandError::invalid_argument("reference distance must be a finite number above zero");
    case GridSetupFault::Range:
      return CommandError::invalid_argument("measuring ranges must be finite numbers not below zero");
    case GridSetupFault::TooManyCells:
      static_assert(model::kMaxCalibrationCells == 10'000, "the refusal names the cap");
      return CommandError::invalid_argument("calibration grid would have more than 10000 cells");
  }
  return std::nullopt;
}


BodyResult<Unit, CommandError> init_nonlinear_configuration(CommandContext& context, LengthArgument reference_distance,
                                                            LengthArgument x_range, LengthArgument y_range) {
  model::Model& m = *context.model;
  if (auto refused = grid_setup_refusal(model::check_grid_setup(reference_distance.metres, x_range.metres, y_range.metres))) {
    return base::unexpected(std::move(*refused));
  }
  model::NonlinearCalibration calibration =
      model::nonlinear_grid_new(reference_distance.metres, x_range.metres, y_range.metres);
  if (auto saved = model::save_nonlinear_planar_setup(m.db_pool, calibration); !saved) {
    return base::unexpected(CommandError::database(std::move(saved).error()));
  }
  // The positions are left as they are: the next reading finds no cell in the empty grid.
  m.nonlinear_calibration = std::move(calibration);
  return emitted(model::emit_non_linear_correction_updated(m, context.app));
}

BodyResult<Unit, CommandError> set_nonlinear_planar_reference_pos(CommandContext& context, GridIndex x, GridIndex y) {
  const model::Model& m = *context.model;
  const auto& [linear_x, linear_y] = m.linear_positions;
  if (!linear_x || !linear_y) return base::unexpected(CommandError::incomplete_measurement());
  if (!m.nonlinear_calibration) return base::unexpected(CommandError::nonlinear_correction_missing());
  return write_cell(context, x, y, CalibrationPoint{*linear_x, *linear_y});
}

BodyResult<Unit, CommandError> unset_nonlinear_planar_reference_pos(CommandContext& context, GridIndex x,
                                                                    GridIndex y) {
  if (!context.model->nonlinear_calibration) {
    return base::unexpected(CommandError::nonlinear_correction_missing());
  }
  return write_cell(context, x, y, std::nullopt);
}

}  // namespace tabulon::commands
