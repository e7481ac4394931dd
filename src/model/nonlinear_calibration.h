// The nonlinear calibration grid of the model: node spacing and measuring ranges (metres) and one
// optional calibrated point per node. Rows run along X, columns along Y; cell (i, j) belongs to
// the nominal node (i × reference distance, j × reference distance).
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "application_db/connection_pool.h"
#include "application_db/nonlinear_calibration_store.h"
#include "model/grid.h"

namespace tabulon::model {

// A calibrated point (x, y), metres.
using CalibrationPoint = std::pair<double, double>;

// The most cells a grid may hold: as many points as the calibration page draws, so that every grid
// the back end takes can be calibrated and each cell change stays short. A larger set-up gives an
// empty grid.
inline constexpr std::size_t kMaxCalibrationCells = 10'000;

struct NonlinearCalibration {
  double reference_distance = 0.0;
  double x_range = 0.0;
  double y_range = 0.0;
  Grid<std::optional<CalibrationPoint>> grid;

  friend bool operator==(const NonlinearCalibration&, const NonlinearCalibration&) = default;
};

// ceil(x_range / reference_distance) + 1 rows and ceil(y_range / reference_distance) + 1 columns,
// every cell empty, row-major. A negative or NaN quotient counts as 0 and one beyond the integer
// range as its maximum; when adding the 1 overflows, or the cells would exceed
// kMaxCalibrationCells, the grid is empty (0 × 0). Never fails.
NonlinearCalibration nonlinear_grid_new(double reference_distance, double x_range, double y_range);

// Why a grid set-up is refused before anything changes: a reference distance that is not finite or
// not above zero, a range that is not finite or below zero, or more than kMaxCalibrationCells cells.
enum class GridSetupFault { None, ReferenceDistance, Range, TooManyCells };
GridSetupFault check_grid_setup(double reference_distance, double x_range, double y_range);

// Whether `point` can be a reading taken at a node of `calibration`'s grid: finite, and within ten
// times the grid's size (its larger extent, at least the reference distance) of the grid along
// each axis. A reading lies near its node, shifted by wherever its station had the axis's datum,
// which is somewhere on the table; one far beyond that is no reading of this grid, and the lookup
// would turn every position near it into nothing or an overflow.
bool is_plausible_calibration_point(const NonlinearCalibration& calibration, const CalibrationPoint& point);

// The grid built from a stored calibration: each stored cell with indices inside the grid fills
// its cell; negative or out-of-grid indices are skipped. A stored set-up that check_grid_setup
// refuses gives no grid at all.
std::optional<NonlinearCalibration> nonlinear_calibration_from_stored(
    const application_db::StoredNonlinearCalibration& stored);

// What the store writes for `calibration`; it refers to the grid's cells in place.
application_db::CalibrationSetupView setup_view(const NonlinearCalibration& calibration);

// Rewrites the stored calibration with `calibration`, in one transaction.
application_db::DbResult save_nonlinear_planar_setup(const application_db::DbPool& pool,
                                                     const NonlinearCalibration& calibration);
// Stores the same, writing only the rows that differ from the stored ones (a cell change).
application_db::DbResult save_nonlinear_planar_changes(const application_db::DbPool& pool,
                                                       const NonlinearCalibration& calibration);

}  // namespace tabulon::model
