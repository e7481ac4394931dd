/*
 * Converts calibration corrections to the file's record and back. Export copies scales, set-up
 * lengths and grid cells without checking them. Import checks in stages, scales first, then the
 * grid set-up, then each cell that lands in the newly built grid, and returns the first fault, so
 * a caller gets either a complete result or none.
 */
#include "model/import_export/gage_calibration_convert.h"

#include <cstddef>

#include "model/linear_scale.h"
#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

constexpr double kToMm = wire::kMetresToMillimetres;
constexpr double kToM = wire::kMillimetresToMetres;

LinearAxisConfiguration scale_only(double scale) {
  LinearAxisConfiguration configuration;
  configuration.offset = 0.0;
  configuration.datum_preset = 0.0;
  configuration.scale = scale;
  configuration.angle_gage_pivot_distance.reset();
  return configuration;
}

}  // namespace

GageCalibration gage_calibration_of(const LinearAxisConfiguration& x_axis, const LinearAxisConfiguration& y_axis,
                                    const NonlinearCalibration& calibration) {
  GageCalibration file;
  // Only the scale is taken from each axis; offset, datum preset and pivot distance do not survive
  // a round trip.
  file.linear_scale_x = x_axis.scale;
  file.linear_scale_y = y_axis.scale;
  file.reference_distance = calibration.reference_distance * kToMm;
  file.x_range = calibration.x_range * kToMm;
  file.y_range = calibration.y_range * kToMm;
  file.calibration_points.cols = calibration.grid.cols();
  file.calibration_points.order = calibration.grid.order();
  file.calibration_points.data.reserve(calibration.grid.cells().size());
  // Cells go out in storage order beside the order flag, so no index is recomputed. Empty cells
  // must be written too, since a cell's position alone gives its node.
  for (const std::optional<CalibrationPoint>& cell : calibration.grid.cells()) {
    if (cell) {
      file.calibration_points.data.emplace_back(PointMM{cell->first * kToMm, cell->second * kToMm});
    } else {
      file.calibration_points.data.emplace_back();
    }
  }
  return file;
}

base::Expected<ImportedCalibration, ImportFault> imported_calibration(const GageCalibration& file) {
  if (!is_sound_linear_scale(file.linear_scale_x) || !is_sound_linear_scale(file.linear_scale_y)) {
    return base::unexpected(CalibrationValueFault::LinearScale);
  }
  const double reference_distance = file.reference_distance * kToM;
  const double x_range = file.x_range * kToM;
  const double y_range = file.y_range * kToM;
  // The check takes metres, so it follows the conversion, and it comes before the grid is built
  // from the same values.
  if (const GridSetupFault fault = check_grid_setup(reference_distance, x_range, y_range);
      fault != GridSetupFault::None) {
    return base::unexpected(fault);
  }
  ImportedCalibration imported{scale_only(file.linear_scale_x), scale_only(file.linear_scale_y),
                               nonlinear_grid_new(reference_distance, x_range, y_range)};

  const CalibrationPoints& points = file.calibration_points;
  const std::size_t cols = points.cols;
  const std::size_t rows = cols == 0 ? 0 : points.data.size() / cols;
  for (std::size_t k = 0; k < points.data.size() && cols != 0; ++k) {
    const std::optional<PointMM>& cell = points.data[k];
    if (!cell) continue;
    const bool row_major = points.order == GridOrder::RowMajor;
    // With 3 columns and 6 cells there are 2 rows: k = 4 is (1, 1) row-major but (0, 2)
    // column-major.
    const std::size_t x_index = row_major ? k / cols : k % rows;
    const std::size_t y_index = row_major ? k % cols : k / rows;
    // Outside the new grid: dropped without an error.
    std::optional<CalibrationPoint>* target = imported.calibration.grid.get(x_index, y_index);
    if (target == nullptr) continue;
    const CalibrationPoint point{cell->x * kToM, cell->y * kToM};
    // One implausible point refuses the whole import.
    if (!is_plausible_calibration_point(imported.calibration, point)) {
      return base::unexpected(CalibrationValueFault::CalibrationPoint);
    }
    *target = point;
  }
  return imported;
}

}  // namespace tabulon::model
