/*
 * Reads and writes small settings, each with one statement on a pooled connection. Port, units and
 * camera index live in single-row tables under key 1, while features are rows found by name. Saves
 * use insert or replace, so the first save and later ones take the same path. A setting that was
 * never saved is not an error: reads return an empty optional, or the default in the case of
 * units.
 */
#include "application_db/settings_store.h"

#include <limits>

namespace tabulon::application_db {
namespace {

// The ready-made texts for one feature. Spelling the name out in both statements leaves the
// enabled flag as the sole parameter.
struct FeatureStatements {
  std::string_view name;
  std::string_view select;
  std::string_view save;
};

// The name stands in each text as a fixed literal; only the value is bound.
constexpr FeatureStatements kFeatures[] = {
    {"user_management", "select enabled\n\t\t\t\t\tfrom features\n\t\t\t\t\twhere name = 'user_management'",
     "insert or replace into features (name, enabled) values ('user_management', ?)"},
    {"x_only_operation", "select enabled\n\t\t\t\t\tfrom features\n\t\t\t\t\twhere name = 'x_only_operation'",
     "insert or replace into features (name, enabled) values ('x_only_operation', ?)"},
    {"nonlinear_correction",
     "select enabled\n\t\t\t\t\tfrom features\n\t\t\t\t\twhere name = 'nonlinear_correction'",
     "insert or replace into features (name, enabled) values ('nonlinear_correction', ?)"},
    {"skew_correction", "select enabled\n\t\t\t\t\tfrom features\n\t\t\t\t\twhere name = 'skew_correction'",
     "insert or replace into features (name, enabled) values ('skew_correction', ?)"},
};

// Uses the enumerator's value as an index, so the entries of kFeatures must stand in the order of
// the Feature enumerators. Adding or moving one means changing both.
const FeatureStatements& statements(Feature feature) { return kFeatures[static_cast<int>(feature)]; }

}  // namespace

std::string_view feature_name(Feature feature) { return statements(feature).name; }

// An empty result means that no row exists, which callers can tell apart from a feature stored as
// disabled.
base::Expected<std::optional<bool>, ApplicationDbError> read_feature(const DbPool& pool, Feature feature) {
  std::optional<bool> enabled;
  auto done = run_statement(pool, statements(feature).select, kNoParameters, [&](RowReader& row) {
    enabled = row.boolean(0);
    return false;
  });
  if (!done) return base::unexpected(std::move(done).error());
  return enabled;
}

DbResult save_feature(const DbPool& pool, Feature feature, bool enabled) {
  // Replacement works through the unique constraint on name. The old row is deleted and a new one
  // inserted, so the row's id changes with each save and should not be used as a lasting
  // reference.
  return execute(pool, statements(feature).save,
                 [&](Statement& s) { s.bind(1, static_cast<std::int64_t>(enabled ? 1 : 0)); });
}

base::Expected<std::optional<std::string>, ApplicationDbError> read_default_device_port(const DbPool& pool) {
  std::optional<std::string> port;
  auto done = run_statement(pool, "select port\n\t\t\t\t\tfrom device_port\n\t\t\t\t\twhere key = 1", kNoParameters,
                            [&](RowReader& row) {
                              port = row.optional_text(0);
                              return false;
                            });
  if (!done) return base::unexpected(std::move(done).error());
  return port;
}

DbResult save_default_device_port(const DbPool& pool, std::string_view port) {
  return execute(pool, "insert or replace into device_port (key, port) values (1, ?)",
                 [&](Statement& s) { s.bind(1, port); });
}

// Total mapping: a pair that is not recognised becomes millimetres with two decimals instead of an
// error. So ("inches", 4) gives Millimeters2Dp, as does ("millimeters", 2), which has no branch of
// its own.
messages::Units units_from_row(std::string_view units, std::int64_t precision) {
  using messages::Units;
  if (units == "inches") {
    if (precision == 1) return Units::Inches1Dp;
    if (precision == 2) return Units::Inches2Dp;
    if (precision == 3) return Units::Inches3Dp;
  } else if (units == "millimeters" && precision == 1) {
    return Units::Millimeters1Dp;
  }
  return Units::Millimeters2Dp;
}

// The inverse of units_from_row for the five listed values: each pair returned here reads back as
// the same enumerator.
UnitsRow units_row(messages::Units units) {
  using messages::Units;
  switch (units) {
    case Units::Inches1Dp: return {"inches", 1};
    case Units::Inches2Dp: return {"inches", 2};
    case Units::Inches3Dp: return {"inches", 3};
    case Units::Millimeters1Dp: return {"millimeters", 1};
    case Units::Millimeters2Dp: return {"millimeters", 2};
  }
  // Reached only by a value outside the listed enumerators, and matches the fallback used when
  // reading.
  return {"millimeters", 2};
}

base::Expected<messages::Units, ApplicationDbError> read_units(const DbPool& pool) {
  // Stays in place when the table has no row, so a new database reports this default.
  messages::Units units = messages::Units::Millimeters2Dp;
  auto done = run_statement(pool, "select units, precision\n            from units\n            where key = 1",
                            kNoParameters, [&](RowReader& row) {
                              std::string word = row.text(0);
                              const std::int64_t precision = row.i64(1);
                              units = units_from_row(word, precision);
                              return false;
                            });
  if (!done) return base::unexpected(std::move(done).error());
  return units;
}

DbResult save_units(const DbPool& pool, messages::Units units) {
  const UnitsRow row = units_row(units);
  return execute(pool, "insert or replace into units (key, units, precision) values (1, ?, ?)",
                 [&](Statement& s) { s.bind(1, row.units).bind(2, row.precision); });
}

base::Expected<std::optional<std::uint32_t>, ApplicationDbError> read_camera_index(const DbPool& pool) {
  std::optional<std::int64_t> stored;
  auto done = run_statement(pool, "select camera_index\n\t\t\t\t\tfrom camera_source\n\t\t\t\t\twhere key = 1",
                            kNoParameters, [&](RowReader& row) {
                              stored = row.optional_i64(0);
                              return false;
                            });
  if (!done) return base::unexpected(std::move(done).error());
  if (!stored) return std::optional<std::uint32_t>{};
  // The column holds signed 64-bit integers, so the range is checked before narrowing: 4294967295
  // passes, whereas -1 or 4294967296 is reported as a conversion error and not wrapped to another
  // camera's index.
  if (*stored < 0 || *stored > std::numeric_limits<std::uint32_t>::max()) {
    return base::unexpected(ApplicationDbError::from_db_int());
  }
  return std::optional<std::uint32_t>{static_cast<std::uint32_t>(*stored)};
}

DbResult save_camera_index(const DbPool& pool, std::optional<std::uint32_t> camera_index) {
  std::optional<std::int64_t> bound;
  // Every 32-bit unsigned value fits in the wider signed type. Without an index `bound` stays
  // empty, and the row under key 1 is still replaced, so the previous choice does not linger.
  if (camera_index) bound = *camera_index;
  return execute(pool, "insert or replace into camera_source (key, camera_index) values (1, ?)",
                 [&](Statement& s) { s.bind(1, bound); });
}

}  // namespace tabulon::application_db
