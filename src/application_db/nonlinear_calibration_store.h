// The nonlinear calibration grid in two tables: its geometry as the single row of
// `nonlinear_planer_setup` and one `nonlinear_planer_calibration` row per filled cell, lengths in
// millimetres. A save writes both in one transaction, so the stored grid is the old one or the
// new one, never a mixture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "application_db/connection_pool.h"
#include "application_db/run_statement.h"

namespace tabulon::application_db {

enum class StorageOrder {
  RowMajor,     // the first (x) index is major
  ColumnMajor,  // the second (y) index is major
};

// A calibrated grid point (x, y) in metres; empty where none was set.
using CalibrationCell = std::optional<std::pair<double, double>>;

// What a save writes: the grid read in place, lengths in metres.
struct CalibrationSetupView {
  double reference_distance = 0.0;
  double x_range = 0.0;
  double y_range = 0.0;
  std::size_t count_x = 0;  // positions along x, the first index
  std::size_t count_y = 0;  // positions along y, the second index
  StorageOrder order = StorageOrder::RowMajor;
  std::span<const CalibrationCell> cells;  // count_x × count_y cells in `order`
};

DbResult save_nonlinear_planar_setup(const DbPool& pool, const CalibrationSetupView& setup);
// Stores exactly what save_nonlinear_planar_setup stores, in one transaction too, but writes only
// the cell rows that differ from the stored ones: a change of one cell costs a read of the stored
// rows and a statement or two, not a statement for every filled cell.
DbResult save_nonlinear_planar_changes(const DbPool& pool, const CalibrationSetupView& setup);
// The statements of that save on a connection the caller holds, inside the caller's own
// transaction, so that other rows can be written with it as one change.
DbResult write_nonlinear_planar_setup(Connection& connection, const CalibrationSetupView& setup);

// One stored calibration row, lengths converted to metres; indices as stored.
struct StoredCalibrationCell {
  std::int64_t x_index = 0;
  std::int64_t y_index = 0;
  double x = 0.0;
  double y = 0.0;
};

struct StoredNonlinearCalibration {
  double reference_distance = 0.0;  // metres
  double x_range = 0.0;
  double y_range = 0.0;
  std::vector<StoredCalibrationCell> cells;  // in the order the database returns them
};

// The stored calibration; none when there is no setup row (the cell rows are then not read).
base::Expected<std::optional<StoredNonlinearCalibration>, ApplicationDbError> read_nonlinear_calibration(
    const DbPool& pool);

}  // namespace tabulon::application_db
