/*
 * Takes the current position as the skew origin or the skew point, then refreshes the corrected
 * position without waiting for another reading. Both commands share one path and differ only in
 * the target. Without a current position they are refused before the model is changed or an event
 * is sent.
 */
#include "commands/skew_commands.h"

#include "model/input_position.h"
#include "model/model_events.h"
#include "model/skew/skew_transform.h"

namespace tabulon::commands {
namespace {

using model::SkewTarget;

BodyResult<Unit, CommandError> capture(CommandContext& context, SkewTarget target, bool set_x, bool set_y) {
  model::Model& m = *context.model;
  // The coordinates come from the position before any skew correction.
  const std::optional<model::PositionPair> input = model::input_position(m);
  if (!input) return base::unexpected(CommandError::incomplete_measurement());

  model::capture_skew_coordinates(m.skew_setup, target, set_x, set_y, *input);
  if (m.skew_correction_enabled) {
    const model::SkewSetup& skew = m.skew_setup;
    // The old corrected position no longer fits the new set-up, so it is dropped first. If only
    // one origin coordinate is known so far, it stays empty.
    m.skew_position.reset();
    if (skew.origin_x && skew.origin_y) m.skew_position = model::apply_skew_transform(skew, *input);
  }

  // The first event that fails ends the sequence; the new set-up stays.
  if (auto r = emitted(model::emit_skew_state(m.skew_setup, context.app)); !r) return r;
  if (auto r = emitted(model::emit_free_measurement(m, context.app)); !r) return r;
  return emitted(model::emit_position_updated(m, context.app));
}

}  // namespace

BodyResult<Unit, CommandError> set_skew_origin(CommandContext& context, bool set_x, bool set_y) {
  return capture(context, SkewTarget::Origin, set_x, set_y);
}

BodyResult<Unit, CommandError> set_skew_point(CommandContext& context, bool set_x, bool set_y) {
  return capture(context, SkewTarget::Point, set_x, set_y);
}

}  // namespace tabulon::commands
