// The camera overlay in three tables: the shared configuration row, the generated reticle row and
// the vector library. A load builds the whole CameraOverlayState, with defaults for missing rows
// and fall-backs for stored numbers that do not fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application_db/connection_pool.h"
#include "application_db/run_statement.h"
#include "messages/camera_records.h"

namespace tabulon::application_db {

// The `camera_overlay_generated` row as stored.
struct StoredGeneratedRow {
  bool horizontal_enabled = true;
  bool vertical_enabled = true;
  bool circle_enabled = true;
  std::int64_t horizontal_count = 1;
  std::int64_t vertical_count = 1;
  std::int64_t circle_radius_px = 40;
  std::string line_mode = "solid";
  std::int64_t dotted_length = 16;
  std::int64_t dotted_gap = 16;
};

// Never fails: a count outside 0..4294967295 becomes 1; a radius, dash length or gap outside it
// becomes 40, 16 or 16, and 0 becomes 1; exactly "dotted" is Dotted, any other mode Solid.
messages::CameraOverlayGeneratedSettings overlay_settings_from_row(const StoredGeneratedRow& row);

// The three tables' contents; vectors in ascending id. The selection is taken as stored, even when
// it names no vector. Every failure is Query, and no partial state is returned.
base::Expected<messages::CameraOverlayState, ApplicationDbError> load_camera_overlay_config(const DbPool& pool);

// Sets the selected vector (none for no selection) and keeps the row's other columns, or their
// defaults when there is no row yet. The id is not checked against the vectors here.
DbResult save_camera_overlay_config(const DbPool& pool, std::optional<std::int64_t> selected_vector_id);
// The same on one connection, for use inside a transaction.
DbResult save_camera_overlay_config(Connection& connection, std::optional<std::int64_t> selected_vector_id);

// Each replaces its own columns and keeps the others, or their defaults when there is no row yet.
DbResult save_camera_overlay_generated(const DbPool& pool, const messages::CameraOverlayGeneratedSettings& settings);
DbResult save_camera_overlay_color(const DbPool& pool, std::string_view color_hex, float opacity);
DbResult save_camera_overlay_sources(const DbPool& pool, bool generated_enabled, bool vector_enabled);

}  // namespace tabulon::application_db
