/*
 * Keeps the overlay settings in step between the database, the model and the pages. Each setter
 * first settles the values it will accept, then saves them, and copies them into the model only
 * once the save has succeeded. A failed save therefore leaves the model and the pages with the
 * earlier settings.
 */
#include "commands/overlay_commands.h"

#include <algorithm>

#include "application_db/camera_overlay_store.h"
#include "model/camera_overlay/overlay_color.h"

namespace tabulon::commands {

// The setters call this last, so an error from here means that the event failed, not that the
// setting was lost: the database and the model already hold it.
BodyResult<Unit, CommandError> announce_overlay_state(CommandContext& context) {
  auto emitted = messages::emit_event(context.app, messages::CameraOverlayStateUpdated{context.model->camera_overlay_state});
  if (!emitted) return base::unexpected(CommandError::framework(emitted.error()));
  return {};
}

// The comparison is unsigned, so 0 is the only value raised: a radius of 0 with dashes of 4 and
// gaps of 0 becomes 1, 4 and 1.
messages::CameraOverlayGeneratedSettings normalized(messages::CameraOverlayGeneratedSettings settings) {
  settings.circle_radius_px = std::max<std::uint32_t>(settings.circle_radius_px, 1);
  settings.dotted_length = std::max<std::uint32_t>(settings.dotted_length, 1);
  settings.dotted_gap = std::max<std::uint32_t>(settings.dotted_gap, 1);
  return settings;
}

BodyResult<Unit, CommandError> set_generated_overlay_settings(CommandContext& context,
                                                              messages::CameraOverlayGeneratedSettings settings) {
  const messages::CameraOverlayGeneratedSettings s = normalized(settings);
  auto saved = application_db::save_camera_overlay_generated(context.model->db_pool, s);
  if (!saved) return base::unexpected(CommandError::database(std::move(saved).error()));
  context.model->camera_overlay_state.generated = s;
  return announce_overlay_state(context);
}

BodyResult<Unit, CommandError> set_overlay_color(CommandContext& context, std::string color_hex, float opacity) {
  // A refused colour ends the command before the save, so the opacity sent with it is not taken
  // either.
  if (!model::is_overlay_color(color_hex)) {
    return base::unexpected(
        CommandError::invalid_argument("overlay color must be # followed by 3, 4, 6 or 8 hex digits"));
  }
  // An opacity out of range is adjusted, not refused: 1.7 is stored as 1 and -0.2 as 0.
  const float clamped = std::clamp(opacity, 0.0f, 1.0f);
  auto saved = application_db::save_camera_overlay_color(context.model->db_pool, color_hex, clamped);
  if (!saved) return base::unexpected(CommandError::database(std::move(saved).error()));
  context.model->camera_overlay_state.color_hex = std::move(color_hex);
  context.model->camera_overlay_state.opacity = clamped;
  return announce_overlay_state(context);
}

BodyResult<Unit, CommandError> set_overlay_sources_enabled(CommandContext& context, bool generated_enabled,
                                                           bool vector_enabled) {
  // Both switches are written every time, so a caller changing one must send the present value of
  // the other.
  auto saved = application_db::save_camera_overlay_sources(context.model->db_pool, generated_enabled, vector_enabled);
  if (!saved) return base::unexpected(CommandError::database(std::move(saved).error()));
  context.model->camera_overlay_state.generated_source_enabled = generated_enabled;
  context.model->camera_overlay_state.vector_source_enabled = vector_enabled;
  return announce_overlay_state(context);
}

}  // namespace tabulon::commands
