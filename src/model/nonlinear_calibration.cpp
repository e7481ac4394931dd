/*
 * Builds and checks calibration grids and carries them to and from the store. A grid's size
 * follows from its spacing and two ranges, through the same step count in nonlinear_grid_new and
 * check_grid_setup, so a set-up that passes the check gets a grid that is not empty. Loading
 * checks first, then builds an empty grid and fills in the stored cells. Both saves go through
 * setup_view and differ only in the store function they call.
 */
#include "model/nonlinear_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tabulon::model {
namespace {

// ceil(range / spacing) as an unsigned count, saturating at both ends.
std::uint64_t saturating_steps(double range, double spacing) {
  // Rounding up makes the last node reach or pass the end of the range: a range of 1.2 with a
  // spacing of 0.5 gives 2.4, so 3 steps and 4 nodes.
  const double q = std::ceil(range / spacing);
  if (!(q > 0.0)) return 0;  // negative, zero or NaN
  // The literal is 2^64, the first double too large for the return type; converting it or anything
  // above would be undefined behaviour.
  if (q >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(q);
}

}  // namespace

NonlinearCalibration nonlinear_grid_new(double reference_distance, double x_range, double y_range) {
  NonlinearCalibration calibration{reference_distance, x_range, y_range, {}};
  const std::uint64_t x_steps = saturating_steps(x_range, reference_distance);
  const std::uint64_t y_steps = saturating_steps(y_range, reference_distance);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // A saturated count must stop here, because adding 1 to it would wrap to 0 and the division
  // below would then divide by zero.
  if (x_steps == kMax || y_steps == kMax) return calibration;
  const std::uint64_t rows = x_steps + 1;
  const std::uint64_t cols = y_steps + 1;
  // Dividing the limit avoids a product that could overflow. With 100 columns the quotient is 100,
  // so 100 rows still fit and 101 give the empty grid.
  if (rows > kMaxCalibrationCells / cols) return calibration;
  calibration.grid = Grid<std::optional<CalibrationPoint>>(rows, cols, GridOrder::RowMajor);
  return calibration;
}

GridSetupFault check_grid_setup(double reference_distance, double x_range, double y_range) {
  // The finite test is needed besides the sign test: an infinite spacing is above zero and would
  // give a quotient of 0 for a finite range.
  if (!std::isfinite(reference_distance) || !(reference_distance > 0.0)) return GridSetupFault::ReferenceDistance;
  if (!std::isfinite(x_range) || !std::isfinite(y_range) || x_range < 0.0 || y_range < 0.0) {
    return GridSetupFault::Range;
  }
  const std::uint64_t x_steps = saturating_steps(x_range, reference_distance);
  const std::uint64_t y_steps = saturating_steps(y_range, reference_distance);
  // Bounding both counts first keeps the product below small, at most 10,000 × 10,000. With 99
  // steps each way it is exactly 10,000 and passes; 100 by 99 steps makes 10,100 cells and is
  // refused.
  if (x_steps >= kMaxCalibrationCells || y_steps >= kMaxCalibrationCells) return GridSetupFault::TooManyCells;
  if ((x_steps + 1) * (y_steps + 1) > kMaxCalibrationCells) return GridSetupFault::TooManyCells;
  return GridSetupFault::None;
}

bool is_plausible_calibration_point(const NonlinearCalibration& calibration, const CalibrationPoint& point) {
  constexpr double kGridSizes = 10.0;
  const double spacing = calibration.reference_distance;
  // One node or none has no extent; without the test, an empty grid's 0 - 1 would wrap to a huge
  // count.
  const auto extent = [&](std::size_t nodes) { return nodes > 1 ? static_cast<double>(nodes - 1) * spacing : 0.0; };
  const double extent_x = extent(calibration.grid.rows());
  const double extent_y = extent(calibration.grid.cols());
  // Both axes share one margin taken from the larger extent. For 11 × 6 nodes spaced 0.1 the
  // extents are 1.0 and 0.5 and the margin is 10, so x may run from -10 to 11 and y from -10 to
  // 10.5.
  const double margin = kGridSizes * std::max({extent_x, extent_y, spacing});
  const auto near_grid = [&](double value, double grid_extent) {
    return std::isfinite(value) && value >= -margin && value <= grid_extent + margin;
  };
  return near_grid(point.first, extent_x) && near_grid(point.second, extent_y);
}

std::optional<NonlinearCalibration> nonlinear_calibration_from_stored(
    const application_db::StoredNonlinearCalibration& stored) {
  if (check_grid_setup(stored.reference_distance, stored.x_range, stored.y_range) != GridSetupFault::None) {
    return std::nullopt;
  }
  NonlinearCalibration calibration = nonlinear_grid_new(stored.reference_distance, stored.x_range, stored.y_range);
  for (const application_db::StoredCalibrationCell& cell : stored.cells) {
    // A negative index has to be dropped before the cast, which would turn it into a very large
    // unsigned one.
    if (cell.x_index < 0 || cell.y_index < 0) continue;
    calibration.grid.set(static_cast<std::size_t>(cell.x_index), static_cast<std::size_t>(cell.y_index),
                         CalibrationPoint{cell.x, cell.y});
  }
  return calibration;
}

application_db::CalibrationSetupView setup_view(const NonlinearCalibration& calibration) {
  application_db::CalibrationSetupView view;
  view.reference_distance = calibration.reference_distance;
  view.x_range = calibration.x_range;
  view.y_range = calibration.y_range;
  view.count_x = calibration.grid.rows();
  view.count_y = calibration.grid.cols();
  view.order = calibration.grid.order() == GridOrder::RowMajor ? application_db::StorageOrder::RowMajor
                                                                : application_db::StorageOrder::ColumnMajor;
  // The view must not outlive the calibration or be used after its grid changes; the two save
  // functions keep to this by passing a temporary that lasts just for the call.
  view.cells = calibration.grid.cells();
  return view;
}

application_db::DbResult save_nonlinear_planar_setup(const application_db::DbPool& pool,
                                                     const NonlinearCalibration& calibration) {
  return application_db::save_nonlinear_planar_setup(pool, setup_view(calibration));
}

application_db::DbResult save_nonlinear_planar_changes(const application_db::DbPool& pool,
                                                       const NonlinearCalibration& calibration) {
  return application_db::save_nonlinear_planar_changes(pool, setup_view(calibration));
}

}  // namespace tabulon::model
