/*
 * Keeps the camera overlay's state in three tables: a configuration row and a generated-reticle
 * row, both under key 1, and a list of vectors. Loading begins with defaults, overlays what the
 * rows hold and brings stored numbers into the ranges the settings use. Each configuration save
 * changes only some columns, yet replaces the row in one statement that copies the remaining
 * columns from the stored row. The table of configuration columns fixes the order in which those
 * statements take their arguments.
 */
#include "application_db/camera_overlay_store.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace tabulon::application_db {
namespace {

using messages::CameraOverlayGeneratedLineMode;
using messages::CameraOverlayGeneratedSettings;
using messages::CameraOverlayState;
using messages::CameraOverlayVector;

// The loader reads these columns by position, so reordering them means changing the indexes in
// load_camera_overlay_config too.
constexpr std::string_view kSelectConfig =
    "select generated_source_enabled as \"generated_source_enabled: bool\",\n"
    "                vector_source_enabled as \"vector_source_enabled: bool\",\n"
    "                selected_vector_id, color_hex, opacity\n"
    "            from camera_overlay_config\n"
    "            where key = 1";
constexpr std::string_view kSelectGenerated =
    "select horizontal_enabled as \"horizontal_enabled: bool\",\n"
    "                vertical_enabled as \"vertical_enabled: bool\",\n"
    "                circle_enabled as \"circle_enabled: bool\",\n"
    "                horizontal_count, vertical_count, circle_radius_px, line_mode, dotted_length, dotted_gap\n"
    "            from camera_overlay_generated\n"
    "            where key = 1";
constexpr std::string_view kSelectVectors =
    "select id, name, vector_src, enabled as \"enabled: bool\"\n"
    "            from camera_overlay_vector\n"
    "            order by id";

// The configuration row's columns after its key, in order, each with the value it takes when there
// is no row yet.
struct ConfigColumn {
  std::string_view name;
  // SQL source text that is pasted into the statement, which is why the colour carries its own
  // single quotes.
  std::string_view when_no_row;
};
// These fallbacks repeat the defaults set at the start of load_camera_overlay_config. Keep the two
// equal, or the first partial save would change settings that the user had seen but not touched.
constexpr ConfigColumn kConfigColumns[] = {
    {"generated_source_enabled", "1"}, {"vector_source_enabled", "0"}, {"selected_vector_id", "null"},
    {"color_hex", "'#FF0000'"},        {"opacity", "1.0"},
};

// Replaces the configuration row as a whole, in one statement: the columns in `bound` take the
// statement's arguments, in the row's column order; every other column keeps the stored value,
// read inside the same statement, or the value it takes when there is no row yet.
std::string save_config_statement(std::initializer_list<std::string_view> bound) {
  // For {"selected_vector_id"} the values become 1, two coalesce expressions, one ?, and two more
  // coalesce expressions, so the id is argument 1. The order of names inside `bound` has no
  // effect, because the loop follows kConfigColumns.
  std::string sql = "insert or replace into camera_overlay_config\n            (key";
  for (const ConfigColumn& column : kConfigColumns) sql.append(", ").append(column.name);
  sql += ")\n            values (\n                1";
  for (const ConfigColumn& column : kConfigColumns) {
    sql += ",\n                ";
    if (std::find(bound.begin(), bound.end(), column.name) != bound.end()) {
      sql += '?';
    } else {
      // The subquery is evaluated before the old row is replaced, so it still sees the stored
      // value. Without a row it yields null, and coalesce moves on to the fallback.
      sql.append("coalesce((select ").append(column.name).append(" from camera_overlay_config where key = 1), ");
      sql.append(column.when_no_row).append(")");
    }
  }
  sql += "\n            )";
  return sql;
}

// The names must match kConfigColumns exactly: a misspelt one gets no placeholder, and the
// statement then has fewer parameters than its caller binds.
struct ConfigStatements {
  std::string selection = save_config_statement({"selected_vector_id"});
  std::string color = save_config_statement({"color_hex", "opacity"});
  std::string sources = save_config_statement({"generated_source_enabled", "vector_source_enabled"});
};

const ConfigStatements& config_statements() {
  // Built once, on the first call; the returned reference stays valid for later saves.
  static const ConfigStatements statements;
  return statements;
}

// The key is the constant 1, so a save replaces the single row. The nine placeholders follow the
// column list, which the binds in save_camera_overlay_generated must match.
constexpr std::string_view kSaveGenerated =
    "insert or replace into camera_overlay_generated\n"
    "            (key, horizontal_enabled, vertical_enabled, circle_enabled, horizontal_count, vertical_count,\n"
    "             circle_radius_px, line_mode, dotted_length, dotted_gap)\n"
    "            values (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

std::int64_t flag(bool value) { return value ? 1 : 0; }

std::optional<std::uint32_t> fitting_u32(std::int64_t value) {
  // The range is checked while the value is still 64 bits wide; a cast first would wrap 4294967296
  // to 0 and make it look valid.
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A size that must be at least 1: `fallback` when it does not fit, 1 for 0.
std::uint32_t positive_or(std::int64_t value, std::uint32_t fallback) {
  const auto fitted = fitting_u32(value);
  if (!fitted) return fallback;
  return *fitted == 0 ? 1 : *fitted;
}

// Nearest 32-bit float; a value beyond its range becomes infinite instead of undefined.
float narrow_to_f32(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

CameraOverlayGeneratedSettings overlay_settings_from_row(const StoredGeneratedRow& row) {
  CameraOverlayGeneratedSettings settings;
  settings.horizontal_enabled = row.horizontal_enabled;
  settings.vertical_enabled = row.vertical_enabled;
  settings.circle_enabled = row.circle_enabled;
  // Unlike the sizes below, a count may be 0, and stays so. Only a value that does not fit, such
  // as -1, becomes 1.
  settings.horizontal_count = fitting_u32(row.horizontal_count).value_or(1);
  settings.vertical_count = fitting_u32(row.vertical_count).value_or(1);
  // A stored 0 becomes 1, while -5 becomes the fallback of 40.
  settings.circle_radius_px = positive_or(row.circle_radius_px, 40);
  // Text other than exactly "dotted" loads as solid, so an unknown mode does not fail the load.
  settings.line_mode =
      row.line_mode == "dotted" ? CameraOverlayGeneratedLineMode::Dotted : CameraOverlayGeneratedLineMode::Solid;
  settings.dotted_length = positive_or(row.dotted_length, 16);
  settings.dotted_gap = positive_or(row.dotted_gap, 16);
  return settings;
}

base::Expected<CameraOverlayState, ApplicationDbError> load_camera_overlay_config(const DbPool& pool) {
  // Set before the query because the row callback does not run when the table is empty; these
  // values then remain.
  CameraOverlayState state;
  state.generated_source_enabled = true;
  state.vector_source_enabled = false;
  state.color_hex = "#FF0000";
  state.opacity = 1.0f;

  auto config = run_statement(pool, kSelectConfig, kNoParameters, [&](RowReader& row) {
    state.generated_source_enabled = row.boolean(0);
    state.vector_source_enabled = row.boolean(1);
    state.selected_vector_id = row.optional_i64(2);
    state.color_hex = row.text(3);
    state.opacity = narrow_to_f32(row.f64(4));
    return false;
  });
  if (!config) return base::unexpected(std::move(config).error());

  StoredGeneratedRow generated;  // the defaults stand in for a missing row
  auto reticle = run_statement(pool, kSelectGenerated, kNoParameters, [&](RowReader& row) {
    generated.horizontal_enabled = row.boolean(0);
    generated.vertical_enabled = row.boolean(1);
    generated.circle_enabled = row.boolean(2);
    generated.horizontal_count = row.i64(3);
    generated.vertical_count = row.i64(4);
    generated.circle_radius_px = row.i64(5);
    generated.line_mode = row.text(6);
    generated.dotted_length = row.i64(7);
    generated.dotted_gap = row.i64(8);
    return false;
  });
  if (!reticle) return base::unexpected(std::move(reticle).error());
  // Runs whether or not a row was found, so the defaults take the same path as stored values.
  state.generated = overlay_settings_from_row(generated);

  auto vectors = run_statement(pool, kSelectVectors, kNoParameters, [&](RowReader& row) {
    CameraOverlayVector vector;
    vector.id = row.i64(0);
    vector.name = row.text(1);
    vector.vector_src = row.text(2);
    vector.enabled = row.boolean(3);
    state.vectors.push_back(std::move(vector));
    // Asks for the next row, since this query returns a list; the two single-row queries above
    // return false instead.
    return true;
  });
  if (!vectors) return base::unexpected(std::move(vectors).error());
  return state;
}

DbResult save_camera_overlay_config(const DbPool& pool, std::optional<std::int64_t> selected_vector_id) {
  return execute(pool, config_statements().selection, [&](Statement& s) { s.bind(1, selected_vector_id); });
}

// Runs on the connection the caller holds, so the write belongs to a transaction already open
// there.
DbResult save_camera_overlay_config(Connection& connection, std::optional<std::int64_t> selected_vector_id) {
  return execute(connection, config_statements().selection, [&](Statement& s) { s.bind(1, selected_vector_id); });
}

DbResult save_camera_overlay_generated(const DbPool& pool, const CameraOverlayGeneratedSettings& settings) {
  // The spelling "dotted" must equal the one overlay_settings_from_row compares with, or a dotted
  // line would load as solid.
  const std::string_view mode = settings.line_mode == CameraOverlayGeneratedLineMode::Dotted ? "dotted" : "solid";
  return execute(pool, kSaveGenerated, [&](Statement& st) {
    // The unsigned 32-bit values widen to 64 bits without loss, so a large count does not turn
    // negative in the table.
    st.bind(1, flag(settings.horizontal_enabled))
        .bind(2, flag(settings.vertical_enabled))
        .bind(3, flag(settings.circle_enabled))
        .bind(4, std::int64_t{settings.horizontal_count})
        .bind(5, std::int64_t{settings.vertical_count})
        .bind(6, std::int64_t{settings.circle_radius_px})
        .bind(7, mode)
        .bind(8, std::int64_t{settings.dotted_length})
        .bind(9, std::int64_t{settings.dotted_gap});
  });
}

DbResult save_camera_overlay_color(const DbPool& pool, std::string_view color_hex, float opacity) {
  // Colour comes first because color_hex precedes opacity in kConfigColumns. The float widens
  // exactly, so narrow_to_f32 gives the same value back on load.
  return execute(pool, config_statements().color,
                 [&](Statement& st) { st.bind(1, color_hex).bind(2, static_cast<double>(opacity)); });
}

DbResult save_camera_overlay_sources(const DbPool& pool, bool generated_enabled, bool vector_enabled) {
  // Both arguments are 0 or 1, so binding them in the wrong order would raise no error and would
  // simply swap the two sources.
  return execute(pool, config_statements().sources,
                 [&](Statement& st) { st.bind(1, flag(generated_enabled)).bind(2, flag(vector_enabled)); });
}

}  // namespace tabulon::application_db
