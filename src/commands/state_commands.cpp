#include "commands/state_commands.h"

#include <functional>
#include <initializer_list>

#include "messages/camera_records.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/switch_records.h"
#include "messages/user_records.h"
#include "platform/desktop_control.h"

namespace tabulon::commands {
namespace {

std::optional<messages::NonLinearConfiguration> grid_summary(const model::Model& model) {
  if (!model.nonlinear_calibration) return std::nullopt;
  const model::NonlinearCalibration& c = *model.nonlinear_calibration;
  return messages::build_nonlinear_configuration(
      c.reference_distance, c.x_range, c.y_range, c.grid.rows(), c.grid.cols(),
      [&c](std::size_t x, std::size_t y) {
        const auto* cell = c.grid.get(x, y);
        return cell != nullptr && cell->has_value();
      });
}

// The model holds no measurement state yet (the measurement subsystem is later work): nothing is
// in progress and nothing is recorded.
messages::FreeMeasurementUpdated free_measurement(const model::Model&) {
  return {messages::FreeMeasurement{{messages::Measurement{messages::Measurement::None{}}}}};
}

}  // namespace

messages::EmitResult emit_all_state(const AppHandle& app, const model::Model& m) {
  using namespace messages;
  const model::SkewSetup& skew = m.skew_setup;
  // Each emit hands its text to the pages before the next starts; the first failure ends it.
  for (const auto& emit : std::initializer_list<std::function<EmitResult()>>{
           [&] { return emit_enable_user_management(app, m.user_management_enabled); },
           [&] { return emit_enable_x_only_operation(app, m.x_only_operation_enabled); },
           [&] { return emit_enable_nonlinear_correction(app, m.nonlinear_correction_enabled); },
           [&] { return emit_enable_skew_correction(app, m.skew_correction_enabled); },
           [&] { return emit_event(app, ConnectedDeviceChanged{m.connected_device, m.default_device}); },
           [&] { return emit_x_linear_correction_updated(app, {m.x_axis_configuration}); },
           [&] { return emit_y_linear_correction_updated(app, {m.y_axis_configuration}); },
           [&] { return emit_event(app, NonLinearCorrectionUpdated{grid_summary(m)}); },
           [&] {
             return emit_skew_adjustment_status_updated(
                 app, derive_skew_state(skew.origin_x, skew.origin_y, skew.point_x, skew.point_y));
           },
           [&] { return emit_position_updated(app, {m.linear_positions, m.nonlinear_position, m.skew_position}); },
           [&] { return emit_units_updated(app, m.units); },
           [&] { return emit_users_list_updated(app, m.users); },
           [&] { return emit_event(app, CurrentUserUpdated{m.current_user}); },
           [&] { return emit_event(app, free_measurement(m)); },
           [&] { return emit_camera_index_updated(app, m.camera_index); },
           [&] { return emit_event(app, CameraOverlayStateUpdated{m.camera_overlay_state}); },
       }) {
    EmitResult result = emit();
    if (!result) return result;
  }
  return {};
}

BodyResult<Unit, ErrorText> request_all_state(CommandContext& context) {
  // The dispatcher holds the model lock for the whole body, so the 16 events show one moment.
  if (context.model == nullptr) {
    return wire::unexpected(ErrorText("state not managed for field `model` on command `request_all_state`"));
  }
  auto emitted = emit_all_state(context.app, *context.model);
  if (!emitted) return wire::unexpected(emitted.error().display());
  return {};
}

BodyResult<NoResult, NeverFails> quit(CommandContext& context) {
  const auto desktop = context.app.state->try_get<platform::DesktopControl>();
  if (!desktop) return {};
  for (const std::string& label : desktop->window_labels()) {
    // A request that cannot be delivered is ignored: the others still go, and the exit follows.
    (void)desktop->close_window(label);
  }
  desktop->request_exit(0);
  return {};
}

}  // namespace tabulon::commands
