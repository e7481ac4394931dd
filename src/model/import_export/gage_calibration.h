// The gage calibration file's record: the two axis scales and the calibration grid, lengths in
// millimetres. Other stations read and write the file, so its fields, their order and the grid's
// layout are fixed. The grid has one row per X node and `cols` columns (Y nodes); its cells lie in
// one list in `order`.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/grid.h"

namespace tabulon::model {

struct PointMM {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const PointMM&, const PointMM&) = default;
};

struct CalibrationPoints {
  std::size_t cols = 0;
  std::vector<std::optional<PointMM>> data;
  GridOrder order = GridOrder::RowMajor;

  friend bool operator==(const CalibrationPoints&, const CalibrationPoints&) = default;
};

struct GageCalibration {
  double linear_scale_x = 1.0;
  double linear_scale_y = 1.0;
  double reference_distance = 0.0;  // millimetres
  double x_range = 0.0;
  double y_range = 0.0;
  CalibrationPoints calibration_points;

  friend bool operator==(const GageCalibration&, const GageCalibration&) = default;
};

}  // namespace tabulon::model
