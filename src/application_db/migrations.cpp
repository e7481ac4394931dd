/*
 * Pairs each migration text with its SHA-384 checksum and hands the result out as one list. The
 * table holds only views of string literals. The first call to application_migrations hashes the
 * texts into a static vector, and later calls return a span over that same vector. The list keeps
 * the table's order, and the migrator applies missing entries in that order, so an entry may rely
 * on the tables left by those above it: camera-overlay-restructure, for instance, reads and then
 * drops the table that camera-overlay creates.
 */
#include "application_db/migrations.h"

#include <openssl/evp.h>

#include <vector>

namespace tabulon::application_db {
namespace {

// The part of a migration that is written by hand. The checksum is not here because sha384 calls
// OpenSSL at run time and so cannot be part of a constexpr table. The views point at string
// literals, which last as long as the program, so copying them into a Migration raises no question
// of ownership.
struct MigrationText {
  // Identifies the migration in the bookkeeping table, where it is the primary key, so two entries
  // must not share one. A new entry goes at the end with a larger version than the last, because
  // nothing here sorts the table.
  std::int64_t version;
  // Stored with the bookkeeping row when the migration is applied. The migrator does not read it
  // back: it recognises a migration by version and checksum.
  std::string_view description;
  // Run as one batch inside a transaction that the migrator has already begun, so a text must not
  // begin or commit its own. Some texts drop and recreate a table and thereby lose its rows, as
  // "camera index" does; camera-overlay-restructure copies them over first. In a new database it
  // finds only the seeded reticle, so the generated row gets an enabled circle of radius 40, the
  // vector table stays empty, and selected_vector_id becomes NULL because MIN over no rows is
  // NULL.
  std::string_view sql;
};

// Never edit a text once released: its checksum is recorded in every database it reached.
constexpr MigrationText kMigrations[] = {
    {20241101204714, "axis-configuration", R"sql(CREATE TABLE axis_configurations (
    axis INTEGER NOT NULL,
    offset REAL NOT NULL,
    datum_preset REAL NOT NULL,
    scale REAL NOT NULL,
    PRIMARY KEY (axis)
);
)sql"},
    {20241101204744, "device-port", R"sql(CREATE TABLE device_port (
    key INTEGER NOT NULL,
    port TEXT NOT NULL,
    PRIMARY KEY (key)
);
)sql"},
    {20241101204759, "camera-source", R"sql(CREATE TABLE camera_source (
    key INTEGER NOT NULL,
    deviceid TEXT,
    PRIMARY KEY (key)
);
)sql"},
    {20241101204823, "units", R"sql(CREATE TABLE units (
    key INTEGER NOT NULL,
    units TEXT NOT NULL,
    precision INTEGER NOT NULL,
    PRIMARY KEY (key)
);
)sql"},
    {20241111205258, "nonlinear-planer-calibration", R"sql(CREATE TABLE nonlinear_planer_calibration (
    axis INTEGER NOT NULL,
    primary_index INTEGER NOT NULL,
    secondary_index INTEGER NOT NULL,
    calibration_point REAL NOT NULL,
    PRIMARY KEY (axis, primary_index, secondary_index)
);
CREATE TABLE nonlinear_planer_setup (
    key INTEGER NOT NULL,
    reference_distance REAL NOT NULL,
    PRIMARY KEY (key)
);
)sql"},
    {20241122211501, "nonlinear-planer-metadata", R"sql(ALTER TABLE nonlinear_planer_setup ADD COLUMN measuring_range_x REAL NOT NULL DEFAULT 3048;
ALTER TABLE nonlinear_planer_setup ADD COLUMN measuring_range_y REAL NOT NULL DEFAULT 3048;
)sql"},
    {20250115222151, "recreate-2d-configuration", R"sql(DROP TABLE nonlinear_planer_calibration;
DROP TABLE nonlinear_planer_setup;
CREATE TABLE nonlinear_planer_calibration (
    x_index INTEGER NOT NULL,
    y_index INTEGER NOT NULL,
    x_calibration_point REAL NOT NULL,
    y_calibration_point REAL NOT NULL,
    PRIMARY KEY (x_index, y_index)
);
CREATE TABLE nonlinear_planer_setup (
    key INTEGER NOT NULL,
    reference_distance REAL NOT NULL,
    measuring_range_x REAL NOT NULL,
    measuring_range_y REAL NOT NULL,
    PRIMARY KEY (key)
);
)sql"},
    {20250220001918, "users", R"sql(CREATE TABLE users (
    username TEXT NOT NULL,
    password TEXT NOT NULL,
    PRIMARY KEY (username)
);
)sql"},
    {20250421013722, "vask-flow-part-definitions", R"sql(CREATE TABLE vask_flow_part_definitions (
    id TEXT NOT NULL,
    width REAL NOT NULL,
    length REAL NOT NULL,
    interval REAL NOT NULL,
    PRIMARY KEY (id)
);
)sql"},
    {20250424105514, "vask-flow-update", R"sql(DROP TABLE vask_flow_part_definitions;
CREATE TABLE vask_flow_part_definitions (
    id TEXT NOT NULL,
    width REAL NOT NULL,
    length REAL NOT NULL,
    measurements_in_width INTEGER NOT NULL,
    measurements_in_length INTEGER NOT NULL,
    material TEXT NOT NULL CHECK (material IN ('copper', 'aluminum')),
    PRIMARY KEY (id)
);
)sql"},
    {20250521220624, "user-roles", R"sql(ALTER TABLE users ADD COLUMN role TEXT NOT NULL DEFAULT 'admin';
)sql"},
    {20251126235954, "camera index", R"sql(DROP TABLE camera_source;
CREATE TABLE camera_source (
    key INTEGER NOT NULL,
    camera_index INTEGER,
    PRIMARY KEY (key)
);
)sql"},
    {20251210184235, "features", R"sql(CREATE TABLE features (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT UNIQUE NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX idx_features_name ON features(name);
)sql"},
    {20260408171012, "camera-overlay", R"sql(CREATE TABLE camera_overlay (
    id INTEGER PRIMARY KEY,
    active INTEGER NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('generated_reticle', 'custom_vector')),
    name TEXT UNIQUE NOT NULL,
    generated_circle_size INTEGER,
    generated_dotted_line_mode TEXT NOT NULL CHECK (generated_dotted_line_mode IN ('solid', 'dotted', 'disabled')),
    generated_dotted_line_length INTEGER NOT NULL,
    generated_dotted_line_gap INTEGER NOT NULL,
    custom_vector_src TEXT NOT NULL
);
INSERT INTO camera_overlay (id, active, type, name, generated_circle_size, generated_dotted_line_mode,
                            generated_dotted_line_length, generated_dotted_line_gap, custom_vector_src)
VALUES (1, 1, 'generated_reticle', 'Generated Reticle', 40, 'solid', 16, 16, '');
)sql"},
    {20260420141500, "camera-overlay-restructure", R"sql(CREATE TABLE camera_overlay_config (
    key INTEGER PRIMARY KEY CHECK (key = 1),
    generated_source_enabled INTEGER NOT NULL,
    vector_source_enabled INTEGER NOT NULL,
    selected_vector_id INTEGER,
    color_hex TEXT NOT NULL,
    opacity REAL NOT NULL
);
CREATE TABLE camera_overlay_generated (
    key INTEGER PRIMARY KEY CHECK (key = 1),
    horizontal_enabled INTEGER NOT NULL,
    vertical_enabled INTEGER NOT NULL,
    circle_enabled INTEGER NOT NULL,
    horizontal_count INTEGER NOT NULL,
    vertical_count INTEGER NOT NULL,
    circle_radius_px INTEGER NOT NULL,
    line_mode TEXT NOT NULL CHECK (line_mode IN ('solid', 'dotted', 'disabled')),
    dotted_length INTEGER NOT NULL,
    dotted_gap INTEGER NOT NULL
);
CREATE TABLE camera_overlay_vector (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    vector_src TEXT NOT NULL,
    enabled INTEGER NOT NULL
);

INSERT INTO camera_overlay_generated (key, horizontal_enabled, vertical_enabled, circle_enabled, horizontal_count,
                                      vertical_count, circle_radius_px, line_mode, dotted_length, dotted_gap)
SELECT 1, 1, 1,
       CASE WHEN generated_circle_size IS NULL THEN 0 ELSE 1 END,
       1, 1,
       COALESCE(generated_circle_size, 40),
       generated_dotted_line_mode,
       generated_dotted_line_length,
       generated_dotted_line_gap
FROM camera_overlay
WHERE type = 'generated_reticle'
ORDER BY id
LIMIT 1;

INSERT INTO camera_overlay_generated (key, horizontal_enabled, vertical_enabled, circle_enabled, horizontal_count,
                                      vertical_count, circle_radius_px, line_mode, dotted_length, dotted_gap)
SELECT 1, 1, 1, 1, 1, 1, 40, 'solid', 16, 16
WHERE NOT EXISTS (SELECT 1 FROM camera_overlay_generated WHERE key = 1);

INSERT INTO camera_overlay_vector (name, vector_src, enabled)
SELECT name, custom_vector_src, active
FROM camera_overlay
WHERE type = 'custom_vector'
ORDER BY id;

INSERT INTO camera_overlay_config (key, generated_source_enabled, vector_source_enabled, selected_vector_id,
                                   color_hex, opacity)
SELECT 1,
       COALESCE((SELECT active FROM camera_overlay WHERE type = 'generated_reticle' ORDER BY id LIMIT 1), 1),
       CASE WHEN EXISTS (SELECT 1 FROM camera_overlay WHERE type = 'custom_vector' AND active = 1) THEN 1 ELSE 0 END,
       COALESCE(
           (SELECT v.id FROM camera_overlay_vector v
            WHERE v.name = (SELECT name FROM camera_overlay
                            WHERE type = 'custom_vector' AND active = 1
                            ORDER BY id LIMIT 1)),
           (SELECT MIN(id) FROM camera_overlay_vector)),
       '#FF0000',
       1.0;

DROP TABLE camera_overlay;
)sql"},
};

// Visits the table from top to bottom without sorting, so the order of the result is the order in
// which the entries are written.
std::vector<Migration> build_migrations() {
  std::vector<Migration> list;
  // The hash is taken from the very view that will be executed, so checksum and statements cannot
  // drift apart. It covers the whole literal, including the newline before the closing delimiter,
  // so a change of whitespace alone is enough for run_migrations to refuse a database that
  // recorded the old text.
  for (const MigrationText& m : kMigrations) list.push_back({m.version, m.description, m.sql, sha384(m.sql)});
  return list;
}

}  // namespace

// Hashes the bytes of `text` in a single call, without normalising line ends or spaces. Empty text
// is valid input and has a digest of its own.
Sha384 sha384(std::string_view text) {
  Sha384 digest{};
  unsigned int length = 0;
  // SHA-384 produces 48 bytes, exactly the size of the array, so OpenSSL can write straight into
  // it and the reported length is not needed afterwards.
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha384(), nullptr);
  return digest;
}

std::span<const Migration> application_migrations() {
  // Built on the first call, which C++ makes safe even when threads race to it, and kept until the
  // program ends, so the returned span stays valid for callers that hold on to it.
  static const std::vector<Migration> migrations = build_migrations();
  return migrations;
}

}  // namespace tabulon::application_db
