// What the stores write, and what the readers make of stored rows, on real database files.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>

#include "application_db/axis_configuration_store.h"
#include "application_db/camera_overlay_store.h"
#include "application_db/nonlinear_calibration_store.h"
#include "application_db/settings_store.h"
#include "application_db/user_store.h"
#include "db_fixture.h"

namespace tabulon::application_db {
namespace {

using messages::CameraOverlayGeneratedLineMode;
using testing::exec;
using testing::open_migrated;
using testing::rows;
using tabulon::testing::TempDir;
using Rows = std::vector<std::string>;

// googletest builds a new fixture object for each test, so each starts with its own migrated file.
// `dir` has to be declared before `pool`: the pool's path comes from it, and members are destroyed
// in reverse order, so the pool is gone before the folder.
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
};

// Axis configurations ----------------------------------------------------------------------------

TEST_F(StoreTest, AxisConfigurationIsStoredInMillimetresWithoutThePivotDistance) {
  // The model works in metres and the table in millimetres: 0.0125 is stored as 12.5 and -0.5 as
  // -500.0, while the scale has no unit and stays 1.0001. The fourth value, 0.3, has no column and
  // is dropped, so it reads back as absent.
  ASSERT_TRUE(save_axis_configuration(pool, kAxisX, {0.0125, -0.5, 1.0001, 0.3}));
  EXPECT_EQ(rows(pool, "SELECT * FROM axis_configurations"), Rows{"1|12.5|-500.0|1.0001"});

  auto read = read_axis_configuration(pool, kAxisX);
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->has_value());
  // Lengths are compared with a tolerance of a few last digits, since they went through a
  // multiplication and a division by 1000. The scale is not converted, so it must come back
  // exactly.
  EXPECT_DOUBLE_EQ((*read)->offset, 0.0125);
  EXPECT_DOUBLE_EQ((*read)->datum_preset, -0.5);
  EXPECT_EQ((*read)->scale, 1.0001);
  EXPECT_FALSE((*read)->angle_gage_pivot_distance.has_value());
}

TEST_F(StoreTest, AxisSavesReplaceTheirOwnRowOnly) {
  // Axis Y has the stored key 2 and axis X the key 1.
  ASSERT_TRUE(save_axis_configuration(pool, kAxisY, {0.001, 0.0, 1.0, std::nullopt}));
  EXPECT_EQ(rows(pool, "SELECT axis FROM axis_configurations"), Rows{"2"});
  auto missing_x = read_axis_configuration(pool, kAxisX);
  // A missing row is a successful read with nothing in it, which a caller can tell from a failed
  // query by the outer value.
  ASSERT_TRUE(missing_x.has_value());
  EXPECT_FALSE(missing_x->has_value());

  // The second save changes every field, so a leftover from the first, such as offset 1.0, would
  // show in the row. The result also shows that it replaced the row and didn't add a second one.
  ASSERT_TRUE(save_axis_configuration(pool, kAxisY, {0.002, 0.003, 0.5, std::nullopt}));
  EXPECT_EQ(rows(pool, "SELECT * FROM axis_configurations"), Rows{"2|2.0|3.0|0.5"});
}

// Nonlinear calibration --------------------------------------------------------------------------

TEST_F(StoreTest, AnEmptyGridReplacesTheSetupAndEmptiesTheCells) {
  // Puts in an older calibration, including a cell, so that the save has something to replace and
  // to remove.
  exec(pool, "INSERT INTO nonlinear_planer_setup VALUES (1, 10, 20, 30);"
             "INSERT INTO nonlinear_planer_calibration VALUES (0, 0, 1, 1), (3, 4, 5, 6)");
  // 25 × 17 positions, each an empty optional. The save still gets the full length; an empty
  // position stands for "no row", not for a zero.
  std::vector<CalibrationCell> cells(25 * 17);
  ASSERT_TRUE(save_nonlinear_planar_setup(pool, {0.127, 3.048, 2.032, 25, 17, StorageOrder::RowMajor, cells}));
  EXPECT_EQ(rows(pool, "SELECT * FROM nonlinear_planer_setup"), Rows{"1|127.0|3048.0|2032.0"});
  EXPECT_EQ(rows(pool, "SELECT count(*) FROM nonlinear_planer_calibration"), Rows{"0"});
}

TEST_F(StoreTest, FilledCellsAreStoredInStorageOrderWithTheirIndices) {
  struct Case {
    StorageOrder order;
    std::size_t count_x, count_y;
    Rows expected;  // x_index|y_index in insertion order
  };
  // Positions 0, 4 and 5 of a 2 × 3 grid are filled. In row-major order y runs fastest, so x = p /
  // 3 and y = p % 3, and position 4 is (1, 1). In column-major order x runs fastest, so x = p % 2
  // and y = p / 2, and position 4 is (0, 2). Position 5 is the last cell, (1, 2), in both.
  const std::vector<Case> cases = {
      {StorageOrder::RowMajor, 2, 3, {"0|0", "1|1", "1|2"}},
      {StorageOrder::ColumnMajor, 2, 3, {"0|0", "0|2", "1|2"}},
  };
  for (const Case& c : cases) {
    std::vector<CalibrationCell> cells(c.count_x * c.count_y);
    cells[0] = {{0.01, -0.02}};
    cells[4] = {{0.5, 0.25}};
    cells[5] = {{1.0, 2.0}};
    ASSERT_TRUE(save_nonlinear_planar_setup(pool, {0.01, 0.01, 0.02, c.count_x, c.count_y, c.order, cells}));
    // rowid order is the order of insertion here, because the key consists of two columns and so
    // does not replace the rowid. Both cases use one database, so the second also shows that the
    // rows of the first are gone.
    EXPECT_EQ(rows(pool, "SELECT x_index, y_index FROM nonlinear_planer_calibration ORDER BY rowid"), c.expected);
  }
  EXPECT_EQ(rows(pool, "SELECT x_calibration_point, y_calibration_point FROM nonlinear_planer_calibration "
                       "WHERE x_index = 0 AND y_index = 0"),
            Rows{"10.0|-20.0"});
}

// Every stored calibration value as SQLite holds it (not its text form, which rounds): the setup
// row, then each cell row "x|y|x-mm|y-mm" with the lengths' exact bits.
Rows exact_calibration_rows(const DbPool& pool) {
  Rows out;
  // Turns a double into its 64 bits as a number, so two values are equal in the output only if
  // they are identical, down to the last bit and the sign of a zero.
  const auto bits = [](double v) { return std::to_string(std::bit_cast<std::uint64_t>(v)); };
  auto connection = pool->acquire();
  EXPECT_TRUE(connection.has_value());
  // Ends here without a connection, because the failed EXPECT above doesn't stop the function and
  // the code below uses the connection.
  if (!connection) return out;
  auto setup = run_statement(**connection, "select reference_distance, measuring_range_x, measuring_range_y "
                                           "from nonlinear_planer_setup order by key",
                             kNoParameters, [&](RowReader& row) {
                               out.push_back("setup " + bits(row.f64(0)) + "|" + bits(row.f64(1)) + "|" +
                                             bits(row.f64(2)));
                               return true;
                             });
  EXPECT_TRUE(setup.has_value());
  // Sorted by index and not by rowid: a change save and a full rewrite may insert in different
  // orders, and that difference is not what the comparison is about.
  auto cells = run_statement(**connection, "select * from nonlinear_planer_calibration order by x_index, y_index",
                             kNoParameters, [&](RowReader& row) {
                               out.push_back(std::to_string(row.i64(0)) + "|" + std::to_string(row.i64(1)) + "|" +
                                             bits(row.f64(2)) + "|" + bits(row.f64(3)));
                               return true;
                             });
  EXPECT_TRUE(cells.has_value());
  return out;
}

// A 4 × 3 grid of 10 mm whose cells hold values that do not come back bit for bit from a trip
// through the database's millimetres and back.
std::vector<CalibrationCell> awkward_cells(StorageOrder order) {
  std::vector<CalibrationCell> cells(12);
  // Fills the even positions and leaves the odd ones empty, so a case can set, change or clear a
  // cell. Position 2, for example, gets x = 0.2 + 1e-7 and y = 0.0037 - 0.6 = -0.5963.
  for (std::size_t p = 0; p < cells.size(); p += 2) {
    cells[p] = {{0.1 * static_cast<double>(p) + 1e-7, 0.0037 - 0.3 * static_cast<double>(p)}};
  }
  // The extra cell is the far corner of the grid, (3, 2), and makes seven filled cells instead of
  // six in column-major order.
  if (order == StorageOrder::ColumnMajor) cells[11] = {{0.011, 0.021}};
  return cells;
}

TEST_F(StoreTest, AChangeSaveStoresExactlyWhatTheWholeGridRewriteStores) {
  // `stored` and the initial rewrite bring two databases to the same state; `change` then edits
  // the grid in memory. One database gets the change save and the other the full rewrite, and both
  // must end up with the same bits.
  struct Case {
    const char* what;
    std::string stored;  // SQL run on both databases first
    StorageOrder order;
    std::function<void(std::vector<CalibrationCell>&)> change;
  };
  // The rows a whole rewrite of the 4 × 3 grid leaves: what a save during a session left.
  const auto rewritten = [](StorageOrder order) {
    // The returned lambda gives back nothing, which ASSERT_TRUE requires. A failure leaves just
    // this lambda, not the test.
    return [order](const DbPool& pool) {
      ASSERT_TRUE(save_nonlinear_planar_setup(pool, {0.01, 0.03, 0.02, 4, 3, order, awkward_cells(order)}));
    };
  };
  // Position 5 starts out empty, so setting it adds a row; position 4 is filled, so clearing it
  // removes one. The stored SQL shifts values by a few last bits and adds rows on each side of the
  // grid: negative indices, x = 4 and y = 3 just past the end, and (9, 9) far outside. A change
  // save must correct all of these although the caller changed one cell.
  const std::vector<Case> cases = {
      {"one cell set", "", StorageOrder::RowMajor, [](auto& cells) { cells[5] = {{0.25, -0.125}}; }},
      {"one cell cleared", "", StorageOrder::RowMajor, [](auto& cells) { cells[4].reset(); }},
      {"one cell moved", "", StorageOrder::ColumnMajor, [](auto& cells) { cells[2] = {{0.0201, 1e-9}}; }},
      // As a start leaves it: values a bit off the model's own, rows the grid does not hold, and
      // another geometry.
      {"rows the grid does not hold and values as loaded",
       "UPDATE nonlinear_planer_calibration SET x_calibration_point = x_calibration_point * (1 + 1e-15);"
       "UPDATE nonlinear_planer_setup SET reference_distance = 7;"
       "INSERT INTO nonlinear_planer_calibration VALUES (-1, 0, 1, 1), (0, -3, 1, 1), (4, 0, 2, 2), (0, 3, 3, 3),"
       " (9, 9, 4, 4)",
       StorageOrder::RowMajor, [](auto& cells) { cells[1] = {{0.5, 0.5}}; }},
      {"every cell cleared", "", StorageOrder::RowMajor, [](auto& cells) { cells.assign(cells.size(), {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir other_dir;
    const DbPool changed = open_migrated(dir / (std::string(c.what) + ".db"));
    // Lives in a folder of its own, new in each round, so the fixed name doesn't run into the file
    // of the previous case.
    const DbPool whole = open_migrated(other_dir / "whole.db");
    for (const DbPool* target : {&changed, &whole}) {
      rewritten(c.order)(*target);
      if (!c.stored.empty()) exec(*target, c.stored);
    }
    std::vector<CalibrationCell> cells = awkward_cells(c.order);
    c.change(cells);
    const CalibrationSetupView view{0.01, 0.03, 0.02, 4, 3, c.order, cells};
    // Both saves get the same view. The full rewrite serves as the reference: it doesn't depend on
    // what was stored before, so any difference comes from how the change save compared old rows
    // with new ones.
    ASSERT_TRUE(save_nonlinear_planar_changes(changed, view));
    ASSERT_TRUE(save_nonlinear_planar_setup(whole, view));
    EXPECT_EQ(exact_calibration_rows(changed), exact_calibration_rows(whole));
  }
}

TEST_F(StoreTest, AChangeSaveWritesOnlyTheRowsThatDiffer) {
  // The triggers note each insert and delete on the cell table, in order, which makes the amount
  // of writing visible and not just the result. Setup writes are not counted.
  exec(pool, "CREATE TABLE written (what TEXT);"
             "CREATE TRIGGER count_inserts AFTER INSERT ON nonlinear_planer_calibration "
             "BEGIN INSERT INTO written VALUES ('insert'); END;"
             "CREATE TRIGGER count_deletes AFTER DELETE ON nonlinear_planer_calibration "
             "BEGIN INSERT INTO written VALUES ('delete'); END;");
  std::vector<CalibrationCell> cells(10 * 10);
  for (std::size_t p = 0; p < cells.size(); ++p) cells[p] = {{0.001 * static_cast<double>(p), 0.002}};
  // The view refers to `cells` and holds no copy, so the edits below reach the later saves through
  // it. The same vector has to stay alive and keep its size.
  const CalibrationSetupView view{0.01, 0.09, 0.09, 10, 10, StorageOrder::RowMajor, cells};
  ASSERT_TRUE(save_nonlinear_planar_setup(pool, view));
  // Clears the notes of the first save, which inserted all 100 cells.
  exec(pool, "DELETE FROM written");

  cells[37] = {{0.5, 0.5}};
  ASSERT_TRUE(save_nonlinear_planar_changes(pool, view));
  // The cell already had a row, yet one insert and no delete is expected. SQLite doesn't fire
  // delete triggers for a row displaced by INSERT OR REPLACE unless recursive triggers are on; a
  // separate DELETE would add a second note.
  EXPECT_EQ(rows(pool, "SELECT what FROM written"), Rows{"insert"});
  cells[99].reset();
  ASSERT_TRUE(save_nonlinear_planar_changes(pool, view));
  // The extra parentheses keep the preprocessor from taking the comma inside the braces for one
  // between macro arguments.
  EXPECT_EQ(rows(pool, "SELECT what FROM written"), (Rows{"insert", "delete"}));
  ASSERT_TRUE(save_nonlinear_planar_changes(pool, view));  // nothing changed: no cell row written
  EXPECT_EQ(rows(pool, "SELECT count(*) FROM written"), Rows{"2"});
  // Position 37 in a row-major 10 × 10 grid is x = 37 / 10 = 3 and y = 37 % 10 = 7, and 0.5 m is
  // stored as 500.0.
  EXPECT_EQ(rows(pool, "SELECT x_calibration_point FROM nonlinear_planer_calibration WHERE x_index = 3 AND y_index = 7"),
            Rows{"500.0"});
}

TEST_F(StoreTest, AFailedCellInsertLeavesTheOldCalibrationWhole) {
  // Both ways of saving have the same signature, so a plain function pointer is enough to run one
  // test body on each.
  struct Save {
    const char* name;
    DbResult (*save)(const DbPool&, const CalibrationSetupView&);
  };
  for (const Save& save : {Save{"whole-grid rewrite", save_nonlinear_planar_setup},
                           Save{"change save", save_nonlinear_planar_changes}}) {
    SCOPED_TRACE(save.name);
    const DbPool db = open_migrated(dir / (std::string(save.name) + ".db"));
    // The trigger refuses any cell with x index 1. In the row-major 2 × 2 grid below position 2 is
    // (1, 0), so the save meets the refusal while position 0, also to be written, lies before it
    // and old cells have to go.
    exec(db, "INSERT INTO nonlinear_planer_setup VALUES (1, 10, 20, 30);"
             "INSERT INTO nonlinear_planer_calibration VALUES (0, 0, 1, 1), (0, 1, 5, 6), (3, 4, 5, 6);"
             "CREATE TRIGGER refuse_second BEFORE INSERT ON nonlinear_planer_calibration WHEN NEW.x_index = 1 "
             "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END;");
    std::vector<CalibrationCell> cells(4);
    cells[0] = {{0.002, 0.002}};  // (0, 0) changed, (0, 1) and (3, 4) gone
    cells[2] = {{0.002, 0.002}};  // (1, 0): refused
    const CalibrationSetupView view{0.005, 0.005, 0.005, 2, 2, StorageOrder::RowMajor, cells};
    auto saved = save.save(db, view);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind(), ApplicationDbError::Kind::Query);
    EXPECT_NE(saved.error().debug_text().find("disk on fire"), std::string::npos);
    // The setup row and all three old cells must be as before. This holds only if setup, deletions
    // and insertions belong to one transaction that is rolled back as a whole.
    EXPECT_EQ(rows(db, "SELECT * FROM nonlinear_planer_setup"), Rows{"1|10.0|20.0|30.0"});
    EXPECT_EQ(rows(db, "SELECT * FROM nonlinear_planer_calibration ORDER BY x_index, y_index"),
              (Rows{"0|0|1.0|1.0", "0|1|5.0|6.0", "3|4|5.0|6.0"}));
    // The connection that carried the failed write serves the next one normally.
    exec(db, "DROP TRIGGER refuse_second");
    ASSERT_TRUE(save.save(db, view));
    // The same view now goes through and leaves its two filled cells; the old (0, 1) and (3, 4)
    // are gone.
    EXPECT_EQ(rows(db, "SELECT count(*) FROM nonlinear_planer_calibration"), Rows{"2"});
  }
}

TEST_F(StoreTest, TheCalibrationReaderSkipsTheCellsWithoutASetupRow) {
  exec(pool, "INSERT INTO nonlinear_planer_calibration VALUES (0, 0, 1, 1)");
  auto stored = read_nonlinear_calibration(pool);
  ASSERT_TRUE(stored.has_value());
  // The setup row decides whether there is a calibration. Without it the reader reports none,
  // whatever cells are stored.
  EXPECT_FALSE(stored->has_value());

  exec(pool, "INSERT INTO nonlinear_planer_setup VALUES (1, 10, 20, 30)");
  stored = read_nonlinear_calibration(pool);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  // The same stored cell now appears. The row is reference distance, x range and y range in
  // millimetres, so 10 and 30 read as 0.01 and 0.03, and the cell's 1 as 0.001.
  EXPECT_DOUBLE_EQ((*stored)->reference_distance, 0.01);
  EXPECT_DOUBLE_EQ((*stored)->y_range, 0.03);
  ASSERT_EQ((*stored)->cells.size(), 1u);
  EXPECT_DOUBLE_EQ((*stored)->cells[0].x, 0.001);
}

// Camera overlay ----------------------------------------------------------------------------------

TEST(OverlaySettingsFromRow, FallsBackForStoredValuesThatDoNotFit) {
  // `count` feeds both the horizontal and the vertical count, so one number covers two fields with
  // the same rule.
  struct Case {
    std::int64_t count, radius, length, gap;
    const char* mode;
    std::uint32_t want_count, want_radius, want_length, want_gap;
    CameraOverlayGeneratedLineMode want_mode;
  };
  constexpr std::int64_t kU32Max = 4294967295;
  // Two rules meet here. A number that is negative or above 4294967295 is replaced by the default:
  // 1 for counts, 40 for the radius, 16 for length and gap. A stored 0 fits and stays 0 for
  // counts, but is raised to 1 for the other three. The mode is matched exactly, so "DOTTED"
  // becomes Solid, and so does "disabled".
  const std::vector<Case> cases = {
      {0, 0, 0, 0, "dotted", 0, 1, 1, 1, CameraOverlayGeneratedLineMode::Dotted},
      {-1, -5, -1, 4294967296, "disabled", 1, 40, 16, 16, CameraOverlayGeneratedLineMode::Solid},
      {4294967296, 1, 1, 1, "DOTTED", 1, 1, 1, 1, CameraOverlayGeneratedLineMode::Solid},
      {kU32Max, kU32Max, 2, kU32Max, "solid", 4294967295u, 4294967295u, 2, 4294967295u,
       CameraOverlayGeneratedLineMode::Solid},
  };
  for (const Case& c : cases) {
    StoredGeneratedRow row;
    // Set against the default of the seed row, so the check below shows that the flag is taken
    // from the row.
    row.horizontal_enabled = false;
    row.horizontal_count = c.count;
    row.vertical_count = c.count;
    row.circle_radius_px = c.radius;
    row.dotted_length = c.length;
    row.dotted_gap = c.gap;
    row.line_mode = c.mode;
    const auto settings = overlay_settings_from_row(row);
    SCOPED_TRACE(c.mode);
    EXPECT_FALSE(settings.horizontal_enabled);
    EXPECT_EQ(settings.horizontal_count, c.want_count);
    EXPECT_EQ(settings.vertical_count, c.want_count);
    EXPECT_EQ(settings.circle_radius_px, c.want_radius);
    EXPECT_EQ(settings.dotted_length, c.want_length);
    EXPECT_EQ(settings.dotted_gap, c.want_gap);
    EXPECT_EQ(settings.line_mode, c.want_mode);
  }
}

TEST_F(StoreTest, OverlayLoadUsesDefaultsForMissingRowsAndKeepsVectorsInIdOrder) {
  // Removes both single rows and inserts the vectors as 7, 3, 5, so the order 3, 5, 7 below can't
  // come from the order of insertion.
  exec(pool, "DELETE FROM camera_overlay_config; DELETE FROM camera_overlay_generated;"
             "INSERT INTO camera_overlay_vector (id, name, vector_src, enabled) VALUES "
             "(7, 'seven', '<7/>', 1), (3, 'three', '<3/>', 0), (5, 'five', '<5/>', 1)");
  auto state = load_camera_overlay_config(pool);
  ASSERT_TRUE(state.has_value()) << state.error().debug_text();
  EXPECT_TRUE(state->generated_source_enabled);
  EXPECT_FALSE(state->vector_source_enabled);
  EXPECT_FALSE(state->selected_vector_id.has_value());
  EXPECT_EQ(state->color_hex, "#FF0000");
  EXPECT_EQ(state->opacity, 1.0f);
  // The same values as the seed row of a fresh database, so a lost row and an untouched one load
  // alike.
  const messages::CameraOverlayGeneratedSettings defaults{
      true, true, true, 1, 1, 40, CameraOverlayGeneratedLineMode::Solid, 16, 16};
  EXPECT_EQ(state->generated, defaults);
  ASSERT_EQ(state->vectors.size(), 3u);
  EXPECT_EQ(state->vectors[0], (messages::CameraOverlayVector{3, "three", "<3/>", false}));
  EXPECT_EQ(state->vectors[1].id, 5);
  EXPECT_EQ(state->vectors[2].id, 7);
}

TEST_F(StoreTest, OverlayLoadTakesStoredValuesAsTheyAre) {
  // Any nonzero number counts as true, so 2 switches the vector source on. Colour and opacity pass
  // through unchecked, whereas the generated row still goes through its fallbacks: a count of -1
  // gives the default 1 and a radius of 0 is raised to 1.
  exec(pool, "UPDATE camera_overlay_config SET generated_source_enabled = 0, vector_source_enabled = 2, "
             "selected_vector_id = 42, color_hex = 'not a colour', opacity = 0.1;"
             "UPDATE camera_overlay_generated SET horizontal_count = -1, circle_radius_px = 0, line_mode = 'dotted'");
  auto state = load_camera_overlay_config(pool);
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->generated_source_enabled);
  EXPECT_TRUE(state->vector_source_enabled);
  EXPECT_EQ(state->selected_vector_id, 42);  // names no vector, loads anyway
  EXPECT_EQ(state->color_hex, "not a colour");
  EXPECT_EQ(state->opacity, 0.1f);
  EXPECT_EQ(state->generated.horizontal_count, 1u);
  EXPECT_EQ(state->generated.circle_radius_px, 1u);
  EXPECT_EQ(state->generated.line_mode, CameraOverlayGeneratedLineMode::Dotted);
}

TEST_F(StoreTest, OverlayLoadFailsWholeOnAnUnreadableRow) {
  // SQLite accepts the word in an INTEGER column and keeps it as text, because it can't be
  // converted. The mistake therefore surfaces when the row is read.
  exec(pool, "INSERT INTO camera_overlay_vector (name, vector_src, enabled) VALUES ('v', '<v/>', 'yes')");
  auto state = load_camera_overlay_config(pool);
  // One bad vector fails the whole load, so the caller doesn't get a state with a vector silently
  // left out. The error text names the column.
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().kind(), ApplicationDbError::Kind::Query);
  EXPECT_NE(state.error().debug_text().find("enabled"), std::string::npos);
}

// Each save of the configuration row sets its own columns and keeps every other one as stored, or
// gives it its default when there is no row yet.
TEST_F(StoreTest, EachConfigSaveSetsItsColumnsAndKeepsTheOthers) {
  struct Case {
    const char* what;
    std::function<DbResult()> save;
    const char* without_row;
    const char* over_stored;  // over 0|1|7|#00FF00|0.5
  };
  // Fields are key, generated source, vector source, selected vector, colour and opacity. For
  // "sources" over the stored row 0|1 becomes 1|0, while 7, #00FF00 and 0.5 stay; "no selection"
  // has to write NULL over the 7, not treat an absent id as "leave it alone".
  const Case cases[] = {
      {"selection", [&] { return save_camera_overlay_config(pool, 3); }, "1|1|0|3|#FF0000|1.0",
       "1|0|1|3|#00FF00|0.5"},
      {"no selection", [&] { return save_camera_overlay_config(pool, std::nullopt); }, "1|1|0|NULL|#FF0000|1.0",
       "1|0|1|NULL|#00FF00|0.5"},
      {"colour", [&] { return save_camera_overlay_color(pool, "#123456", 0.25f); }, "1|1|0|NULL|#123456|0.25",
       "1|0|1|7|#123456|0.25"},
      {"sources", [&] { return save_camera_overlay_sources(pool, true, false); }, "1|1|0|NULL|#FF0000|1.0",
       "1|1|0|7|#00FF00|0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // First the case without a row, where the save has to insert one and fill the columns it was
    // not given.
    exec(pool, "DELETE FROM camera_overlay_config");
    ASSERT_TRUE(c.save());
    EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_config"), Rows{c.without_row});

    // Works on the row the save above has just made; without it this UPDATE would change nothing.
    // Each column gets a value other than its default, so a save that resets a foreign column is
    // noticed.
    exec(pool, "UPDATE camera_overlay_config SET generated_source_enabled = 0, vector_source_enabled = 1, "
               "selected_vector_id = 7, color_hex = '#00FF00', opacity = 0.5");
    ASSERT_TRUE(c.save());
    EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_config"), Rows{c.over_stored});
  }
}

// Single settings and users ------------------------------------------------------------------------

TEST(UnitsFromRow, NamesOnlyTheFiveKnownRows) {
  using messages::Units;
  struct Case {
    const char* word;
    std::int64_t precision;
    Units expected;
  };
  // Word and precision must match together. Anything else gives Millimeters2Dp: a precision with
  // no unit of its own (millimeters 3, inches 4), a different case or an unknown word. The
  // function has no error result, so a damaged row still yields a usable unit.
  for (const Case& c : std::vector<Case>{{"inches", 1, Units::Inches1Dp},
                                         {"inches", 2, Units::Inches2Dp},
                                         {"inches", 3, Units::Inches3Dp},
                                         {"millimeters", 1, Units::Millimeters1Dp},
                                         {"millimeters", 2, Units::Millimeters2Dp},
                                         {"millimeters", 3, Units::Millimeters2Dp},
                                         {"Inches", 1, Units::Millimeters2Dp},
                                         {"inches", 4, Units::Millimeters2Dp},
                                         {"", 0, Units::Millimeters2Dp}}) {
    EXPECT_EQ(units_from_row(c.word, c.precision), c.expected) << c.word << " " << c.precision;
  }
}

TEST_F(StoreTest, SettingsReadBackWhatWasSaved) {
  using messages::Units;
  for (Units units : {Units::Inches1Dp, Units::Inches2Dp, Units::Inches3Dp, Units::Millimeters1Dp,
                      Units::Millimeters2Dp}) {
    ASSERT_TRUE(save_units(pool, units));
    auto read = read_units(pool);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, units);
  }
  // Five saves leave one row, so each replaced the one before.
  EXPECT_EQ(rows(pool, "SELECT count(*) FROM units"), Rows{"1"});

  ASSERT_TRUE(save_feature(pool, Feature::SkewCorrection, false));
  // The second save overwrites the first under the same name, which idx_features_name would refuse
  // as a plain second insert.
  ASSERT_TRUE(save_feature(pool, Feature::SkewCorrection, true));
  EXPECT_EQ(rows(pool, "SELECT name, enabled FROM features"), Rows{"skew_correction|1"});
  EXPECT_EQ(read_feature(pool, Feature::SkewCorrection).value(), std::optional<bool>(true));
  // A feature that was not saved reads as absent and not as false, so the caller can choose the
  // default.
  EXPECT_EQ(read_feature(pool, Feature::UserManagement).value(), std::nullopt);

  ASSERT_TRUE(save_default_device_port(pool, "/dev/ttyUSB0"));
  EXPECT_EQ(read_default_device_port(pool).value(), std::optional<std::string>("/dev/ttyUSB0"));
}

TEST_F(StoreTest, TheCameraIndexMustFitThirtyTwoBits) {
  struct Case {
    const char* stored;
    std::optional<std::uint32_t> expected;  // none with `fails` means FromDbInt
    bool fails;
  };
  // NULL is a valid value meaning no index. The limits are tested on both sides: 4294967295 is the
  // largest 32-bit number and 4294967296 the first that doesn't fit. Unlike the overlay numbers, a
  // value out of range is an error here and not replaced by a default.
  for (const Case& c : std::vector<Case>{{"NULL", std::nullopt, false},
                                         {"0", 0u, false},
                                         {"4294967295", 4294967295u, false},
                                         {"4294967296", std::nullopt, true},
                                         {"-1", std::nullopt, true}}) {
    SCOPED_TRACE(c.stored);
    exec(pool, std::string("INSERT OR REPLACE INTO camera_source VALUES (1, ") + c.stored + ")");
    auto read = read_camera_index(pool);
    if (c.fails) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().kind(), ApplicationDbError::Kind::FromDbInt);
    } else {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, c.expected);
    }
  }
  // Saving no index keeps the row and writes NULL into it; the row is not deleted.
  ASSERT_TRUE(save_camera_index(pool, std::nullopt));
  EXPECT_EQ(rows(pool, "SELECT * FROM camera_source"), Rows{"1|NULL"});
  ASSERT_TRUE(save_camera_index(pool, 4294967295u));
  EXPECT_EQ(rows(pool, "SELECT * FROM camera_source"), Rows{"1|4294967295"});
}

TEST_F(StoreTest, OnlyTheExactRoleTextAdminMakesAnAdministrator) {
  // The comparison is exact: a capital letter or a trailing space is enough to lose the role, and
  // an unknown word such as "operator" gives an ordinary user. A role that can't be recognised
  // thus grants less, not more.
  exec(pool, "INSERT INTO users VALUES ('a', 'p1', 'admin'), ('b', 'p2', 'Admin'), ('c', 'p3', 'admin '), "
             "('d', 'p4', 'user'), ('e', 'p5', 'operator')");
  auto users = read_users(pool);
  ASSERT_TRUE(users.has_value());
  ASSERT_EQ(users->size(), 5u);
  EXPECT_EQ((*users)[0], (messages::User{"a", "p1", messages::UserRole::Admin}));
  for (std::size_t i = 1; i < users->size(); ++i) EXPECT_EQ((*users)[i].role, messages::UserRole::User);

  // Saving under an existing name replaces both password and role, and the role is written as
  // "user".
  ASSERT_TRUE(save_user(pool, {"a", "new digest", messages::UserRole::User}));
  ASSERT_TRUE(delete_user(pool, "e"));
  // Deleting a name that isn't stored succeeds, so callers needn't check first.
  ASSERT_TRUE(delete_user(pool, "nobody"));
  EXPECT_EQ(rows(pool, "SELECT * FROM users WHERE username IN ('a', 'e')"), Rows{"a|new digest|user"});
}

TEST_F(StoreTest, OutsideTextIsBoundNeverSpliced) {
  // Pasted into a statement, the quote would end the text literal early and the rest would run as
  // SQL. Bound as a parameter it is plain data, so both stores must return it character for
  // character, and the users table must still be there for the query below.
  const std::string hostile = "x'); DROP TABLE users; --";
  ASSERT_TRUE(save_user(pool, {hostile, "p", messages::UserRole::Admin}));
  ASSERT_TRUE(save_default_device_port(pool, hostile));
  EXPECT_EQ(rows(pool, "SELECT username FROM users"), Rows{hostile});
  EXPECT_EQ(read_default_device_port(pool).value(), std::optional<std::string>(hostile));
}

}  // namespace
}  // namespace tabulon::application_db
