#include "commands/overlay_commands.h"

#include <algorithm>

#include "application_db/run_statement.h"

namespace tabulon::commands {
namespace {

using application_db::Statement;

constexpr std::string_view kSaveGenerated =
    "insert or replace into camera_overlay_generated\n"
    "            (key, horizontal_enabled, vertical_enabled, circle_enabled, horizontal_count, vertical_count,\n"
    "             circle_radius_px, line_mode, dotted_length, dotted_gap)\n"
    "            values (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSaveColor =
    "insert or replace into camera_overlay_config\n"
    "            (key, generated_source_enabled, vector_source_enabled, selected_vector_id, color_hex, opacity)\n"
    "            values (\n"
    "                1,\n"
    "                coalesce((select generated_source_enabled from camera_overlay_config where key = 1), 1),\n"
    "                coalesce((select vector_source_enabled from camera_overlay_config where key = 1), 0),\n"
    "                coalesce((select selected_vector_id from camera_overlay_config where key = 1), null),\n"
    "                ?,\n"
    "                ?\n"
    "            )";
constexpr std::string_view kSaveSources =
    "insert or replace into camera_overlay_config\n"
    "            (key, generated_source_enabled, vector_source_enabled, selected_vector_id, color_hex, opacity)\n"
    "            values (\n"
    "                1,\n"
    "                ?,\n"
    "                ?,\n"
    "                coalesce((select selected_vector_id from camera_overlay_config where key = 1), null),\n"
    "                coalesce((select color_hex from camera_overlay_config where key = 1), '#FF0000'),\n"
    "                coalesce((select opacity from camera_overlay_config where key = 1), 1.0)\n"
    "            )";

std::int64_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

BodyResult<Unit, CommandError> announce_overlay_state(CommandContext& context) {
  auto emitted = messages::emit_event(context.app, messages::CameraOverlayStateUpdated{context.model->camera_overlay_state});
  if (!emitted) return wire::unexpected(CommandError::framework(emitted.error()));
  return {};
}

messages::CameraOverlayGeneratedSettings normalized(messages::CameraOverlayGeneratedSettings settings) {
  settings.circle_radius_px = std::max<std::uint32_t>(settings.circle_radius_px, 1);
  settings.dotted_length = std::max<std::uint32_t>(settings.dotted_length, 1);
  settings.dotted_gap = std::max<std::uint32_t>(settings.dotted_gap, 1);
  return settings;
}

BodyResult<Unit, CommandError> set_generated_overlay_settings(CommandContext& context,
                                                              messages::CameraOverlayGeneratedSettings settings) {
  const messages::CameraOverlayGeneratedSettings s = normalized(settings);
  const std::string_view mode = s.line_mode == messages::CameraOverlayGeneratedLineMode::Dotted ? "dotted" : "solid";
  auto saved = application_db::execute(context.model->db_pool, kSaveGenerated, [&](Statement& st) {
    st.bind(1, flag(s.horizontal_enabled))
        .bind(2, flag(s.vertical_enabled))
        .bind(3, flag(s.circle_enabled))
        .bind(4, std::int64_t{s.horizontal_count})
        .bind(5, std::int64_t{s.vertical_count})
        .bind(6, std::int64_t{s.circle_radius_px})
        .bind(7, mode)
        .bind(8, std::int64_t{s.dotted_length})
        .bind(9, std::int64_t{s.dotted_gap});
  });
  if (!saved) return wire::unexpected(CommandError::database(std::move(saved).error()));
  context.model->camera_overlay_state.generated = s;
  return announce_overlay_state(context);
}

BodyResult<Unit, CommandError> set_overlay_color(CommandContext& context, std::string color_hex, float opacity) {
  const float clamped = std::clamp(opacity, 0.0f, 1.0f);
  auto saved = application_db::execute(context.model->db_pool, kSaveColor, [&](Statement& st) {
    st.bind(1, std::string_view(color_hex)).bind(2, static_cast<double>(clamped));
  });
  if (!saved) return wire::unexpected(CommandError::database(std::move(saved).error()));
  context.model->camera_overlay_state.color_hex = std::move(color_hex);
  context.model->camera_overlay_state.opacity = clamped;
  return announce_overlay_state(context);
}

BodyResult<Unit, CommandError> set_overlay_sources_enabled(CommandContext& context, bool generated_enabled,
                                                           bool vector_enabled) {
  auto saved = application_db::execute(context.model->db_pool, kSaveSources, [&](Statement& st) {
    st.bind(1, flag(generated_enabled)).bind(2, flag(vector_enabled));
  });
  if (!saved) return wire::unexpected(CommandError::database(std::move(saved).error()));
  context.model->camera_overlay_state.generated_source_enabled = generated_enabled;
  context.model->camera_overlay_state.vector_source_enabled = vector_enabled;
  return announce_overlay_state(context);
}

}  // namespace tabulon::commands
