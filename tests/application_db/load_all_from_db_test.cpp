// The start-up load: what a fresh database gives, that it reads back what the stores wrote across
// a close and reopen, and the failure each step reports.
#include <gtest/gtest.h>

#include "application_db/axis_configuration_store.h"
#include "application_db/camera_overlay_store.h"
#include "application_db/settings_store.h"
#include "application_db/user_store.h"
#include "db_fixture.h"
#include "model/model.h"

namespace tabulon::model {
namespace {

namespace db = application_db;
using db::testing::exec;
using db::testing::open_migrated;
using tabulon::testing::TempDir;
using messages::User;
using messages::UserRole;

// A failed load is recorded with its text and gives an empty Model, so the caller always has a
// value to look at.
Model load(const db::DbPool& pool) {
  auto model = load_all_from_db(pool);
  EXPECT_TRUE(model.has_value()) << (model ? "" : messages::display_text(model.error()));
  return model ? std::move(*model) : Model{};
}

TEST(LoadAllFromDb, AFreshDatabaseGivesTheDefaults) {
  TempDir dir;
  const Model model = load(open_migrated(dir / "persistence-1.db"));
  EXPECT_TRUE(model.user_management_enabled);
  EXPECT_FALSE(model.x_only_operation_enabled);
  EXPECT_TRUE(model.nonlinear_correction_enabled);
  EXPECT_TRUE(model.skew_correction_enabled);
  EXPECT_EQ(model.units, messages::Units::Millimeters2Dp);
  EXPECT_TRUE(model.users.empty());
  EXPECT_FALSE(model.current_user.has_value());
  EXPECT_FALSE(model.nonlinear_calibration.has_value());
  EXPECT_FALSE(model.default_device.has_value());
  EXPECT_FALSE(model.connected_device.has_value());
  EXPECT_EQ(model.x_axis_configuration, (LinearAxisConfiguration{0.0, 0.0, 1.0, std::nullopt}));
  EXPECT_EQ(model.y_axis_configuration, (LinearAxisConfiguration{0.0, 0.0, 1.0, std::nullopt}));
  EXPECT_FALSE(model.camera_index.has_value());
  // In both arrays slot 0 is X and slot 1 is Y; on a fresh start neither axis has a reading.
  for (const auto& slot : {model.raw_positions, model.linear_positions}) {
    EXPECT_FALSE(slot[0].has_value());
    EXPECT_FALSE(slot[1].has_value());
  }
  EXPECT_FALSE(model.nonlinear_position.has_value());
  EXPECT_FALSE(model.skew_position.has_value());
  EXPECT_EQ(model.skew_setup, SkewSetup{});
  EXPECT_EQ(model.camera_overlay_state.color_hex, "#FF0000");
  EXPECT_TRUE(model.camera_overlay_state.vectors.empty());
  // The pool passed in was a temporary, so this shows that the model keeps a handle of its own for
  // later saves.
  EXPECT_TRUE(model.db_pool);
}

TEST(LoadAllFromDb, ReadsBackEverythingTheStoresWroteAcrossARestart) {
  TempDir dir;
  const auto file = dir / "persistence-1.db";
  // The first argument is the reference distance, the others the lengths of the two sides: 0.02 /
  // 0.01 + 1 gives 3 rows and 0.01 / 0.01 + 1 gives 2 columns.
  NonlinearCalibration grid = nonlinear_grid_new(0.01, 0.02, 0.01);  // 3 × 2
  // Only two of the six cells are filled, so the round trip has to bring back the empty cells as
  // empty too.
  grid.grid.set(0, 1, CalibrationPoint{0.0001, 0.0102});
  grid.grid.set(2, 0, CalibrationPoint{0.0199, -0.0003});
  {
    // The pool lives in this scope only, so the load below goes through a newly opened one and
    // cannot lean on state held in memory.
    db::DbPool pool = open_migrated(file);
    // Each of the four switches is saved as the opposite of its default, so a load that fell back
    // to the defaults would fail the test.
    ASSERT_TRUE(db::save_feature(pool, db::Feature::UserManagement, false));
    ASSERT_TRUE(db::save_feature(pool, db::Feature::XOnlyOperation, true));
    ASSERT_TRUE(db::save_feature(pool, db::Feature::NonlinearCorrection, false));
    ASSERT_TRUE(db::save_feature(pool, db::Feature::SkewCorrection, false));
    ASSERT_TRUE(db::save_default_device_port(pool, "/dev/ttyUSB1"));
    ASSERT_TRUE(db::save_units(pool, messages::Units::Inches3Dp));
    ASSERT_TRUE(db::save_user(pool, {"ann", "digest-a", UserRole::Admin}));
    ASSERT_TRUE(db::save_user(pool, {"bob", "digest-b", UserRole::User}));
    ASSERT_TRUE(db::save_axis_configuration(pool, db::kAxisX, {0.0125, -0.5, 1.0001, 0.25}));
    ASSERT_TRUE(db::save_axis_configuration(pool, db::kAxisY, {-0.002, 0.75, 0.9999, std::nullopt}));
    ASSERT_TRUE(save_nonlinear_planar_setup(pool, grid));
    // The largest 32-bit unsigned value, which would not survive a signed 32-bit step on the way
    // to the database or back.
    ASSERT_TRUE(db::save_camera_index(pool, 4294967295u));
    // Goes in as raw SQL, beside the stores. The vector is the first row of its table and gets id
    // 1, the id selected just below.
    exec(pool, "INSERT INTO camera_overlay_vector (name, vector_src, enabled) VALUES ('cross', '<svg/>', 1);"
               "UPDATE camera_overlay_generated SET line_mode = 'dotted', dotted_gap = 3");
    ASSERT_TRUE(db::save_camera_overlay_config(pool, 1));
  }
  const Model model = load(open_migrated(file));
  EXPECT_FALSE(model.user_management_enabled);
  EXPECT_TRUE(model.x_only_operation_enabled);
  EXPECT_FALSE(model.nonlinear_correction_enabled);
  EXPECT_FALSE(model.skew_correction_enabled);
  EXPECT_EQ(model.default_device, std::optional<std::string>("/dev/ttyUSB1"));
  EXPECT_EQ(model.units, messages::Units::Inches3Dp);
  EXPECT_EQ(model.users, (std::vector<User>{{"ann", "digest-a", UserRole::Admin}, {"bob", "digest-b", UserRole::User}}));

  // EXPECT_DOUBLE_EQ allows a difference of four units in the last place; the scale is held to
  // exact equality.
  EXPECT_DOUBLE_EQ(model.x_axis_configuration.offset, 0.0125);
  EXPECT_DOUBLE_EQ(model.x_axis_configuration.datum_preset, -0.5);
  EXPECT_EQ(model.x_axis_configuration.scale, 1.0001);
  // X was saved with a pivot distance of 0.25, yet it loads with none: this value does not come
  // back from the database.
  EXPECT_FALSE(model.x_axis_configuration.angle_gage_pivot_distance.has_value());
  EXPECT_DOUBLE_EQ(model.y_axis_configuration.offset, -0.002);
  EXPECT_DOUBLE_EQ(model.y_axis_configuration.datum_preset, 0.75);

  ASSERT_TRUE(model.nonlinear_calibration.has_value());
  const NonlinearCalibration& loaded = *model.nonlinear_calibration;
  EXPECT_DOUBLE_EQ(loaded.reference_distance, 0.01);
  // The size checks are ASSERTs because the loops below index both grids by these dimensions.
  ASSERT_EQ(loaded.grid.rows(), 3u);
  ASSERT_EQ(loaded.grid.cols(), 2u);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      const auto& want = *grid.grid.get(i, j);
      const auto& got = *loaded.grid.get(i, j);
      // A cell is itself an optional, so presence is compared first. Stopping on a mismatch makes
      // it valid to read got wherever want holds a point.
      ASSERT_EQ(got.has_value(), want.has_value()) << i << "," << j;
      if (want) {
        EXPECT_DOUBLE_EQ(got->first, want->first);
        EXPECT_DOUBLE_EQ(got->second, want->second);
      }
    }
  }

  EXPECT_EQ(model.camera_index, std::optional<std::uint32_t>(4294967295u));
  EXPECT_EQ(model.camera_overlay_state.selected_vector_id, std::optional<std::int64_t>(1));
  ASSERT_EQ(model.camera_overlay_state.vectors.size(), 1u);
  EXPECT_EQ(model.camera_overlay_state.vectors[0].name, "cross");
  EXPECT_EQ(model.camera_overlay_state.generated.line_mode, messages::CameraOverlayGeneratedLineMode::Dotted);
  EXPECT_EQ(model.camera_overlay_state.generated.dotted_gap, 3u);

  // x-only operation starts with the Y readings at 0 and X still unknown.
  EXPECT_EQ(model.raw_positions[1], std::optional<double>(0.0));
  EXPECT_EQ(model.linear_positions[1], std::optional<double>(0.0));
  EXPECT_FALSE(model.raw_positions[0].has_value());
  EXPECT_FALSE(model.linear_positions[0].has_value());
}

TEST(LoadAllFromDb, KeepsOnlyCalibrationRowsInsideTheGrid) {
  TempDir dir;
  db::DbPool pool = open_migrated(dir / "persistence-1.db");
  // A calibration point is stored before there is a setup row to give the grid its size. It stays
  // in the table and becomes the (0, 0) cell once the setup row exists.
  exec(pool, "INSERT INTO nonlinear_planer_calibration VALUES (0, 0, 1, 1)");
  EXPECT_FALSE(load(pool).nonlinear_calibration.has_value());  // rows without a setup row are ignored

  // Reference distance 10 with sides 20 and 10 gives rows 0 to 2 and columns 0 to 1. The points at
  // row -1, row 3 and column 2 each lie one step outside, while (2, 1) is the last corner. With
  // the earlier (0, 0), two cells are filled.
  exec(pool, "INSERT INTO nonlinear_planer_setup VALUES (1, 10, 20, 10);"  // 3 × 2
             "INSERT INTO nonlinear_planer_calibration VALUES (-1, 0, 5, 5), (3, 0, 5, 5), (0, 2, 5, 5), "
             "(2, 1, 20, 10)");
  const Model model = load(pool);
  ASSERT_TRUE(model.nonlinear_calibration.has_value());
  const auto& grid = model.nonlinear_calibration->grid;
  std::size_t filled = 0;
  for (const auto& cell : grid.cells()) filled += cell.has_value();
  EXPECT_EQ(filled, 2u);
  // The tables hold lengths in units a thousand times smaller than the model's: a stored 1 loads
  // as 0.001, and 20 and 10 load as 0.02 and 0.01.
  EXPECT_EQ(*grid.get(0, 0), (CalibrationPoint{0.001, 0.001}));
  EXPECT_EQ(*grid.get(2, 1), (CalibrationPoint{0.02, 0.01}));
}

TEST(LoadAllFromDb, AnUnsoundStoredGridLoadsAsNoGrid) {
  // The values after the id are the reference distance and the two sides. The first row asks for
  // about 3048 / 0.000001, or three thousand million, points along each side; the second has a
  // spacing of zero and the third a negative side. The load itself must still succeed, for load()
  // reports a failure.
  for (const char* setup : {"INSERT INTO nonlinear_planer_setup VALUES (1, 0.000001, 3048, 3048)",  // over the cap
                            "INSERT INTO nonlinear_planer_setup VALUES (1, 0, 10, 10)",
                            "INSERT INTO nonlinear_planer_setup VALUES (1, 10, -5, 10)"}) {
    // Each setup row uses id 1, so each case starts from a database of its own.
    TempDir dir;
    db::DbPool pool = open_migrated(dir / "persistence-1.db");
    exec(pool, std::string(setup) + "; INSERT INTO nonlinear_planer_calibration VALUES (0, 0, 1, 1)");
    EXPECT_FALSE(load(pool).nonlinear_calibration.has_value()) << setup;
  }
}

// One way to break a database, and the error it must lead to. The source is matched by its
// beginning only, so a case can give just the wrapper "Query(" or spell out the full text.
struct StepFailure {
  const char* sabotage;
  const char* context;
  const char* source_prefix;
};

TEST(LoadAllFromDb, TheFirstFailingStepEndsTheLoadWithItsContext) {
  // Cases break a step by storing text where a number or flag is read, by dropping its table, or
  // by a number out of range: 4294967296 is one more than a 32-bit unsigned index can hold, and -1
  // is below its range. The case that drops the calibration table adds a setup row first, since
  // without one a load gives no grid whatever that table holds.
  const std::vector<StepFailure> cases = {
      {"INSERT INTO features (name, enabled) VALUES ('user_management', 'on')",
       "toggle for user management could not be recalled from the database", "Query("},
      {"INSERT INTO features (name, enabled) VALUES ('x_only_operation', 'on')",
       "toggle for x-only operation could not be recalled from the database", "Query("},
      {"INSERT INTO features (name, enabled) VALUES ('nonlinear_correction', 'on')",
       "toggle for nonlinear correction could not be recalled from the database", "Query("},
      {"INSERT INTO features (name, enabled) VALUES ('skew_correction', 'on')",
       "toggle for skew correction could not be recalled from the database", "Query("},
      {"DROP TABLE device_port", "default Lunet device port could not be recalled from the database", "Query("},
      {"DROP TABLE units", "unit settings could not be recalled from the database", "Query("},
      {"DROP TABLE users", "users could not be recalled from the database",
       "Query(SQLite error 1 (SQL logic error): no such table: users)"},
      {"INSERT INTO axis_configurations VALUES (2, 'zero', 0, 1)",
       "linear corrections could not be recalled from the database", "Query("},
      {"DROP TABLE nonlinear_planer_setup", "nonlinear correction could not be recalled from the database", "Query("},
      {"INSERT INTO nonlinear_planer_setup VALUES (1, 10, 10, 10); DROP TABLE nonlinear_planer_calibration",
       "nonlinear correction could not be recalled from the database", "Query("},
      {"INSERT INTO camera_source VALUES (1, 4294967296)", "camera_device_id could not be recalled from the database",
       "FromDbInt(IntConversionError)"},
      {"INSERT INTO camera_source VALUES (1, -1)", "camera_device_id could not be recalled from the database",
       "FromDbInt(IntConversionError)"},
      {"DROP TABLE camera_overlay_vector", "camera_overlay_state could not be recalled from the database", "Query("},
  };
  for (const StepFailure& c : cases) {
    SCOPED_TRACE(c.sabotage);
    TempDir dir;
    // The database is opened with its migrations applied before the damage is done, so the failure
    // comes from the load and not from the opening.
    db::DbPool pool = open_migrated(dir / "persistence-1.db");
    exec(pool, c.sabotage);
    auto model = load_all_from_db(pool);
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error().kind, messages::StartupErrorKind::Db);
    EXPECT_EQ(model.error().context, c.context);
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // exactly when the source begins with the prefix. The full source is printed on a mismatch.
    EXPECT_EQ(model.error().source.rfind(c.source_prefix, 0), 0u) << model.error().source;
  }
}

TEST(LoadAllFromDb, TheFailureTextNamesTheStepAndTheDatabaseError) {
  TempDir dir;
  db::DbPool pool = open_migrated(dir / "persistence-1.db");
  exec(pool, "DROP TABLE users");
  auto model = load_all_from_db(pool);
  ASSERT_FALSE(model.has_value());
  // The whole message in order: a fixed opening for the Db kind, the context of the failed step,
  // then the source after a full stop.
  EXPECT_EQ(messages::display_text(model.error()),
            "an error occurred with the database during initialization: users could not be recalled from the "
            "database. Query(SQLite error 1 (SQL logic error): no such table: users)");
}

}  // namespace
}  // namespace tabulon::model
