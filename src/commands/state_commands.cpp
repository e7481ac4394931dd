/*
 * Sends the model's displayed state to the pages and shuts the application down. request_all_state
 * makes sure a model is present, then lets emit_all_state send the events one after another and
 * turns a failed emit into the command's error text. quit does not touch the model: it works
 * through the managed desktop control alone.
 */
#include "commands/state_commands.h"

#include <functional>
#include <initializer_list>

#include "messages/camera_records.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/switch_records.h"
#include "messages/user_records.h"
#include "model/model_events.h"
#include "platform/desktop_control.h"

namespace tabulon::commands {

messages::EmitResult emit_all_state(const AppHandle& app, const model::Model& m) {
  using namespace messages;
  // Each emit hands its text to the pages before the next starts; the first failure ends it.
  for (const auto& emit : std::initializer_list<std::function<EmitResult()>>{
           [&] { return emit_enable_user_management(app, m.user_management_enabled); },
           [&] { return emit_enable_x_only_operation(app, m.x_only_operation_enabled); },
           [&] { return emit_enable_nonlinear_correction(app, m.nonlinear_correction_enabled); },
           [&] { return emit_enable_skew_correction(app, m.skew_correction_enabled); },
           [&] { return model::emit_connected_device_changed(m, app); },
           [&] { return emit_x_linear_correction_updated(app, {m.x_axis_configuration}); },
           [&] { return emit_y_linear_correction_updated(app, {m.y_axis_configuration}); },
           [&] { return model::emit_non_linear_correction_updated(m, app); },
           [&] { return model::emit_skew_state(m.skew_setup, app); },
           [&] { return model::emit_position_updated(m, app); },
           [&] { return emit_units_updated(app, m.units); },
           [&] { return emit_users_list_updated(app, m.users); },
           [&] { return emit_event(app, CurrentUserUpdated{m.current_user}); },
           [&] { return model::emit_free_measurement(m, app); },
           [&] { return emit_camera_index_updated(app, m.camera_index); },
           [&] { return emit_event(app, CameraOverlayStateUpdated{m.camera_overlay_state}); },
       }) {
    // Building the list sends nothing; each lambda emits when the loop reaches it. If the third
    // emit fails, the first two events have gone out and the remaining thirteen are never tried.
    EmitResult result = emit();
    if (!result) return result;
  }
  return {};
}

BodyResult<Unit, ErrorText> request_all_state(CommandContext& context) {
  // The dispatcher holds the model lock for the whole body, so the 16 events show one moment.
  if (context.model == nullptr) {
    return base::unexpected(ErrorText("state not managed for field `model` on command `request_all_state`"));
  }
  auto emitted = emit_all_state(context.app, *context.model);
  // Events sent before the failure are not taken back; a repeated request starts again from the
  // first one.
  if (!emitted) return base::unexpected(emitted.error().display());
  return {};
}

BodyResult<NoResult, NeverFails> quit(CommandContext& context) {
  // Without a managed desktop control no window is closed and no exit is requested, and the
  // command still ends without an error.
  const auto desktop = context.app.state->try_get<platform::DesktopControl>();
  if (!desktop) return {};
  for (const std::string& label : desktop->window_labels()) {
    // A request that cannot be delivered is ignored: the others still go, and the exit follows.
    (void)desktop->close_window(label);
  }
  // Comes after the loop, so that each listed window has been asked to close before the exit is
  // requested.
  desktop->request_exit(0);
  return {};
}

}  // namespace tabulon::commands
