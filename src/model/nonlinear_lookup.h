// The nonlinear planar correction: maps a linear position inside four recorded neighbouring cells
// back onto the nominal grid, by interpolation along the cell's edges and the intersection of the
// nominal X and Y lines through the reading.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "model/nonlinear_calibration.h"

namespace tabulon::model {

// The corrected pair (metres), or nothing when the reading lies outside every complete cell.
std::optional<std::pair<double, double>> nonlinear_correct(const NonlinearCalibration& calibration,
                                                           const std::pair<double, double>& linear);

// The index k with v[k] ≤ key < v[k + 1], both present, found by a bisection that treats an absent
// value as above the key; nothing when there is no such bracket.
std::optional<std::size_t> bracket_search(std::span<const std::optional<double>> values, double key);

// v mapped from [a0, a1] onto [b0, b1] and clamped to it; NaN passes unchanged.
double remap_clamped(double v, double a0, double a1, double b0, double b1);

// The crossing of the line through (x1, y1), (x2, y2) with the one through (x3, y3), (x4, y4);
// nothing when they are (nearly) parallel.
std::optional<std::pair<double, double>> line_intersection(double x1, double y1, double x2, double y2, double x3,
                                                           double y3, double x4, double y4);

}  // namespace tabulon::model
