/*
 * Turns parts of the model into event payloads and passes them to the messages layer, whose result
 * goes back to the caller unchanged. The position, device and grid payloads are put together here
 * from model fields, while the skew state and the measurement list come from skew_state and
 * free_measurement_json. A caller finishes its changes to the model before it emits, since a later
 * change needs another emit to be seen.
 */
#include "model/model_events.h"

#include "messages/switch_records.h"
#include "model/skew/skew_transform.h"

namespace tabulon::model {
namespace {

std::optional<messages::NonLinearConfiguration> grid_summary(const Model& model) {
  if (!model.nonlinear_calibration) return std::nullopt;
  const NonlinearCalibration& c = *model.nonlinear_calibration;
  // Rows lie along X and columns along Y, so the callback's x is the row index. The callback
  // reports whether a node has a calibrated point, not the point itself.
  return messages::build_nonlinear_configuration(c.reference_distance, c.x_range, c.y_range, c.grid.rows(),
                                                 c.grid.cols(), [&c](std::size_t x, std::size_t y) {
                                                   const auto* cell = c.grid.get(x, y);
                                                   return cell != nullptr && cell->has_value();
                                                 });
}

}  // namespace

messages::PositionUpdated position_updated(const Model& model) {
  return {model.linear_positions, model.nonlinear_position, model.skew_position};
}

messages::EmitResult emit_position_updated(const Model& model, const AppHandle& app) {
  return messages::emit_position_updated(app, position_updated(model));
}

messages::EmitResult emit_connected_device_changed(const Model& model, const AppHandle& app) {
  return messages::emit_event(app, messages::ConnectedDeviceChanged{model.connected_device, model.default_device});
}

messages::EmitResult emit_non_linear_correction_updated(const Model& model, const AppHandle& app) {
  return messages::emit_event(app, messages::NonLinearCorrectionUpdated{grid_summary(model)});
}

messages::EmitResult emit_skew_state(const SkewSetup& setup, const AppHandle& app) {
  return messages::emit_skew_adjustment_status_updated(app, skew_state(setup));
}

messages::EmitResult emit_free_measurement(const Model& model, const AppHandle& app) {
  return messages::emit_written<messages::FreeMeasurementUpdated>(app, free_measurement_json(model));
}

}  // namespace tabulon::model
