#include "commands/correction_commands.h"

#include <cstddef>
#include <cstdint>

#include "application_db/axis_configuration_store.h"
#include "application_db/settings_store.h"
#include "messages/position_records.h"
#include "messages/user_records.h"
#include "model/correction_switches.h"
#include "model/position_pipeline.h"

namespace tabulon::commands {
namespace {

// An angle gage's datum lies this far before the preset.
constexpr double kAngleGageDatumShift = 0.09;  // metres

// What differs between the two axes.
struct Axis {
  std::size_t index;
  std::uint8_t row;
  LinearAxisConfiguration model::Model::*configuration;
  bool refused_in_x_only;
};

constexpr Axis kX{0, application_db::kAxisX, &model::Model::x_axis_configuration, false};
constexpr Axis kY{1, application_db::kAxisY, &model::Model::y_axis_configuration, true};

messages::EmitResult emit_correction(const Axis& axis, const model::Model& m, const AppHandle& app) {
  if (axis.index == 0) return messages::emit_x_linear_correction_updated(app, {m.x_axis_configuration});
  return messages::emit_y_linear_correction_updated(app, {m.y_axis_configuration});
}

// Stores `configuration` as the axis's row, and only then puts it into the model and tells the
// pages: a write that fails leaves the model, the database and the pages as they were.
BodyResult<Unit, CommandError> store_and_announce(const Axis& axis, CommandContext& context,
                                                  const LinearAxisConfiguration& configuration) {
  model::Model& m = *context.model;
  if (auto saved = application_db::save_axis_configuration(m.db_pool, axis.row, configuration); !saved) {
    return base::unexpected(CommandError::database(std::move(saved).error()));
  }
  m.*axis.configuration = configuration;
  if (auto sent = emit_correction(axis, m, context.app); !sent) {
    return base::unexpected(CommandError::framework(sent.error()));
  }
  return {};
}

BodyResult<Unit, CommandError> set_correction(const Axis& axis, CommandContext& context,
                                              const LinearAxisConfiguration& config) {
  // Taken as sent: the shown positions follow with the axis's next reading.
  return store_and_announce(axis, context, config);
}

BodyResult<Unit, CommandError> datum(const Axis& axis, CommandContext& context) {
  model::Model& m = *context.model;
  if (axis.refused_in_x_only && m.x_only_operation_enabled) return base::unexpected(CommandError::x_only_mode());
  const std::optional<double> raw = m.raw_positions[axis.index];
  if (!raw) return base::unexpected(CommandError::incomplete_measurement());

  LinearAxisConfiguration configuration = m.*axis.configuration;
  double preset = configuration.datum_preset;
  if (configuration.angle_gage_pivot_distance) preset -= kAngleGageDatumShift;
  configuration.offset = preset - configuration.scale * *raw;

  if (auto stored = store_and_announce(axis, context, configuration); !stored) return stored;
  // The same reading again, so the pages see the new zero at once.
  model::apply_axis_position(m, context.app, axis.index, *raw);
  return {};
}

// A switch's answer: only a failed database write is reported; a refusal in x-only operation and
// an event that could not be delivered are not, as the pages learn the state from the events.
BodyResult<Unit, CommandError> switch_answer(model::SwitchResult result) {
  if (result || result.error().kind != model::SwitchFailure::Kind::Database) return {};
  return base::unexpected(CommandError::database(std::move(*result.error().database)));
}

}  // namespace

BodyResult<Unit, CommandError> set_x_linear_axis_correction(CommandContext& context, LinearAxisConfiguration config) {
  return set_correction(kX, context, config);
}

BodyResult<Unit, CommandError> set_y_linear_axis_correction(CommandContext& context, LinearAxisConfiguration config) {
  return set_correction(kY, context, config);
}

BodyResult<Unit, CommandError> datum_x(CommandContext& context) { return datum(kX, context); }

BodyResult<Unit, CommandError> datum_y(CommandContext& context) { return datum(kY, context); }

BodyResult<Unit, CommandError> set_enable_nonlinear_correction(CommandContext& context, bool enabled) {
  return switch_answer(model::set_enable_nonlinear_correction(*context.model, context.app, enabled));
}

BodyResult<Unit, CommandError> set_enable_skew_correction(CommandContext& context, bool enabled) {
  return switch_answer(model::set_enable_skew_correction(*context.model, context.app, enabled));
}

BodyResult<Unit, CommandError> set_enable_x_only_operation(CommandContext& context, bool enabled) {
  return switch_answer(model::set_enable_x_only_operation(*context.model, context.app, enabled));
}

BodyResult<Unit, CommandError> set_units(CommandContext& context, messages::Units units) {
  model::Model& m = *context.model;
  if (auto saved = application_db::save_units(m.db_pool, units); !saved) {
    return base::unexpected(CommandError::database(std::move(saved).error()));
  }
  m.units = units;
  if (auto sent = messages::emit_units_updated(context.app, m.units); !sent) {
    return base::unexpected(CommandError::framework(sent.error()));
  }
  return {};
}

}  // namespace tabulon::commands
