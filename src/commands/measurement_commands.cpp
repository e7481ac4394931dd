/*
 * Runs the measurement commands against the model and sends the events that let the pages follow.
 * A start opens a measurement of one kind under a fresh id, and later add_point calls feed
 * positions into it. A rename or a capture that is refused returns before an event goes out. An
 * event that fails is returned as the command's error, yet the change to the model stays.
 */
#include "commands/measurement_commands.h"

#include <algorithm>
#include <limits>

#include "model/input_position.h"
#include "model/measurement_state_machine.h"
#include "model/model_events.h"
#include "model/skew/skew_transform.h"

namespace tabulon::commands {
namespace {

using model::MeasurementKind;

// The four start commands differ only in the kind they pass. The id is a version 7 UUID, which
// begins with a timestamp, so ids sort roughly by when their measurements were started.
BodyResult<Unit, CommandError> start(CommandContext& context, MeasurementKind kind) {
  model::Model& m = *context.model;
  model::start_measurement(m, kind, model::generate_uuid_v7());
  return emitted(model::emit_free_measurement(m, context.app));
}

}  // namespace

BodyResult<Unit, CommandError> start_measure_point(CommandContext& context) {
  return start(context, MeasurementKind::Point);
}

BodyResult<Unit, CommandError> start_measure_line(CommandContext& context) {
  return start(context, MeasurementKind::Line);
}

BodyResult<Unit, CommandError> start_measure_line_straightness(CommandContext& context) {
  return start(context, MeasurementKind::LineStraightness);
}

BodyResult<Unit, CommandError> start_measure_arc_length(CommandContext& context) {
  return start(context, MeasurementKind::ArcLength);
}

BodyResult<Unit, CommandError> rename_measurement(CommandContext& context, std::string uuid, std::string name) {
  model::Model& m = *context.model;
  if (!model::rename_measurement(m, uuid, std::move(name))) {
    return base::unexpected(CommandError::invalid_argument("specified measurement could not be found"));
  }
  return emitted(model::emit_free_measurement(m, context.app));
}

BodyResult<Unit, CommandError> reset_free_roam(CommandContext& context) {
  model::Model& m = *context.model;
  model::reset_free_roam(m);
  // The first event that fails ends the sequence; the reset stays.
  if (auto r = emitted(model::emit_free_measurement(m, context.app)); !r) return r;
  // The skew state and the position go out too, so that pages showing them are brought up to date
  // with the model after the reset.
  if (auto r = emitted(model::emit_skew_state(m.skew_setup, context.app)); !r) return r;
  return emitted(model::emit_position_updated(m, context.app));
}

BodyResult<Unit, CommandError> add_point(CommandContext& context, bool finish_compound_measure) {
  model::Model& m = *context.model;
  const std::optional<model::PositionPair> input = model::input_position(m);
  if (!input) return base::unexpected(CommandError::incomplete_measurement());
  // Captures always go into the skew frame, whether or not skew correction is on.
  const model::PositionPair skewed = model::apply_skew_transform(m.skew_setup, *input);
  model::capture_point(m, {skewed.first, skewed.second}, finish_compound_measure);
  return emitted(model::emit_free_measurement(m, context.app));
}

BodyResult<std::uint32_t, CommandError> unsaved_measurement_count(CommandContext& context) {
  const std::size_t count = context.model->recorded_measurements.unsaved_count();
  // A count too large for the result is held at 4294967295. A bare cast would wrap: 4294967296
  // would come out as 0, as if nothing were left to save.
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace tabulon::commands
