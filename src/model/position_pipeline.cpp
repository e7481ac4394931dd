#include "model/position_pipeline.h"

#include <cmath>

#include "model/model_events.h"
#include "model/nonlinear_lookup.h"
#include "model/skew/skew_transform.h"
#include "orvek/devices/settings.h"

namespace tabulon::model {
namespace {

// A stage's result is a position only where a table could be: a reading is, but a correction
// may be of any size (a stored scale from an older version, an offset typed in, a calibration cell
// whose edge has no length) and overflow or lose its number. What lies beyond is no position: its
// slot stays empty, as for a reading outside the calibrated part, so no measurement or record is
// ever taken from it.
bool on_a_table(double metres) { return std::fabs(metres) <= orvek::devices::kPositionLimitMetres; }  // not NaN

std::optional<double> kept_on_a_table(double metres) {
  return on_a_table(metres) ? std::optional<double>(metres) : std::nullopt;
}

std::optional<PositionPair> kept_on_a_table(std::optional<PositionPair> pair) {
  return pair && on_a_table(pair->first) && on_a_table(pair->second) ? pair : std::nullopt;
}

std::optional<PositionPair> linear_pair(const Model& model) {
  const auto& [x, y] = model.linear_positions;
  if (!x || !y) return std::nullopt;
  return PositionPair{*x, *y};
}

void emit_positions_and_list(const Model& model, const AppHandle& app) {
  // Failures are dropped: the list still goes out when the position could not.
  static_cast<void>(emit_position_updated(model, app));
  static_cast<void>(emit_free_measurement(model, app));
}

}  // namespace

void apply_axis_position(Model& model, const AppHandle& app, std::size_t axis, double reading) {
  if (axis > 1 || (axis == 1 && model.x_only_operation_enabled)) return;

  model.raw_positions[axis] = reading;
  const LinearAxisConfiguration& config = axis == 0 ? model.x_axis_configuration : model.y_axis_configuration;
  const double linear = reading * config.scale + config.offset;
  // An angle gage's axis is shifted by its datum alone; it takes no further stage and no event.
  if (config.angle_gage_pivot_distance) return;
  model.linear_positions[axis] = kept_on_a_table(linear);

  const std::optional<PositionPair> pair = linear_pair(model);
  model.nonlinear_position.reset();
  if (model.nonlinear_correction_enabled && model.nonlinear_calibration && pair) {
    model.nonlinear_position = kept_on_a_table(nonlinear_correct(*model.nonlinear_calibration, *pair));
  }

  if (model.skew_correction_enabled) {
    const std::optional<PositionPair> input = model.nonlinear_correction_enabled ? model.nonlinear_position : pair;
    const SkewSetup& skew = model.skew_setup;
    if (skew.origin_x && skew.origin_y && input) {
      model.skew_position = kept_on_a_table(apply_skew_transform(skew, *input));
    } else {
      model.skew_position.reset();
    }
  }

  emit_positions_and_list(model, app);
}

void reset_readings(Model& model, const AppHandle& app) {
  const std::optional<double> y = model.x_only_operation_enabled ? std::optional<double>(0.0) : std::nullopt;
  model.raw_positions = {std::nullopt, y};
  model.linear_positions = {std::nullopt, y};
  model.nonlinear_position.reset();
  model.skew_position.reset();
  emit_positions_and_list(model, app);
}

void reset_positions_on_disconnect(Model& model, const AppHandle& app) {
  model.connected_device.reset();
  static_cast<void>(emit_connected_device_changed(model, app));
  reset_readings(model, app);
}

}  // namespace tabulon::model
