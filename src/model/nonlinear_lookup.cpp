/*
 * Corrects a reading by finding the recorded cell around it and working out where it lies in the
 * matching nominal cell. nonlinear_correct copies single grid lines in millimetres, brackets the
 * reading on them with bracket_search, and maps it along the four cell edges with remap_clamped.
 * line_intersection then joins the results of opposite edges and crosses the two lines, in metres.
 * A failed step gives no position rather than an approximate one.
 */
#include "model/nonlinear_lookup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

using Cell = std::optional<CalibrationPoint>;

enum class Coordinate { X, Y };

std::optional<double> millimetres(const Cell* cell, Coordinate coordinate) {
  if (cell == nullptr || !cell->has_value()) return std::nullopt;
  return (coordinate == Coordinate::X ? (*cell)->first : (*cell)->second) * wire::kMetresToMillimetres;
}

// One grid line copied out: the x of every cell of a column, or the y of every cell of a row.
std::vector<std::optional<double>> column_x(const NonlinearCalibration& c, std::size_t column) {
  std::vector<std::optional<double>> out(c.grid.rows());
  for (std::size_t row = 0; row < out.size(); ++row) out[row] = millimetres(c.grid.get(row, column), Coordinate::X);
  return out;
}

std::vector<std::optional<double>> row_y(const NonlinearCalibration& c, std::size_t row) {
  std::vector<std::optional<double>> out(c.grid.cols());
  for (std::size_t column = 0; column < out.size(); ++column) {
    out[column] = millimetres(c.grid.get(row, column), Coordinate::Y);
  }
  return out;
}

}  // namespace

std::optional<std::size_t> bracket_search(std::span<const std::optional<double>> values, double key) {
  std::size_t h = values.size();
  while (h > 0 && !values[h - 1].has_value()) --h;
  // At least two entries are needed for a bracket, and this also makes lo < hi hold at the start
  // of the loop.
  if (h <= 1) return std::nullopt;  // nothing present, or only index 0
  std::size_t lo = 0;
  std::size_t hi = h - 1;
  std::size_t k = 0;
  while (true) {
    // Rounding up keeps mid above lo, so a step always shrinks the interval and mid - 1 cannot
    // wrap. For {0, 100, 200, 300} and key 150, mid is 2, hi drops to 1, then mid is 1 and the
    // search ends with k = 1.
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (values[mid].has_value() && key >= *values[mid]) {
      if (mid >= hi) {
        k = mid;
        break;
      }
      lo = mid;
    } else {
      hi = mid - 1;
      if (lo >= hi) {
        k = lo;
        break;
      }
    }
  }
  if (k + 1 >= values.size() || !values[k] || !values[k + 1]) return std::nullopt;
  // The bisection assumes rising values, which recorded points need not have, so the bracket is
  // tested again. This also turns away a key below the first value, which ends at k = 0, and a NaN
  // key.
  if (!(*values[k] <= key && key < *values[k + 1])) return std::nullopt;
  return k;
}

double remap_clamped(double v, double a0, double a1, double b0, double b1) {
  const double mapped = b0 + (v - a0) * (b1 - b0) / (a1 - a0);
  // Equal a0 and a1 give NaN when v equals them too; otherwise, with b0 and b1 apart, the result
  // is infinite and is clamped to one end. The clamp expects b0 ≤ b1.
  if (std::isnan(mapped)) return mapped;
  return std::min(std::max(mapped, b0), b1);
}

std::optional<std::pair<double, double>> line_intersection(double x1, double y1, double x2, double y2, double x3,
                                                           double y3, double x4, double y4) {
  const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  // The limit is absolute, so it depends on the unit and on segment length: for square-on lines
  // across a 0.1 m cell, d is about -0.01.
  if (std::fabs(d) < 1e-9) return std::nullopt;
  // t is the fraction of the way from the first point to the second. It is not limited to 0..1, so
  // the crossing may lie beyond either segment.
  const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
  return std::pair{x1 + t * (x2 - x1), y1 + t * (y2 - y1)};
}

std::optional<std::pair<double, double>> nonlinear_correct(const NonlinearCalibration& c,
                                                           const std::pair<double, double>& linear) {
  if (c.grid.rows() < 2 || c.grid.cols() < 2) return std::nullopt;
  const double x = linear.first * wire::kMetresToMillimetres;
  const double y = linear.second * wire::kMetresToMillimetres;

  // Recorded grid lines may lean, so the row found in column 0 can be wrong further along. It
  // serves to find a column, whose own x values then give the row i, and that row gives the final
  // j. The first guesses must succeed as well.
  const auto i1 = bracket_search(column_x(c, 0), x);
  if (!i1) return std::nullopt;
  const auto j1 = bracket_search(row_y(c, *i1), y);
  if (!j1) return std::nullopt;
  const auto i = bracket_search(column_x(c, *j1), x);
  if (!i) return std::nullopt;
  const auto j = bracket_search(row_y(c, *i), y);
  if (!j) return std::nullopt;

  const Cell* c00 = c.grid.get(*i, *j);
  const Cell* c01 = c.grid.get(*i, *j + 1);
  const Cell* c10 = c.grid.get(*i + 1, *j);
  const Cell* c11 = c.grid.get(*i + 1, *j + 1);
  // The last search proves only c00 and c01 present, as both lie in row i; the other two corners
  // may still be empty.
  for (const Cell* corner : {c00, c01, c10, c11}) {
    if (corner == nullptr || !corner->has_value()) return std::nullopt;
  }
  const auto mm = [](const Cell* cell, Coordinate coordinate) { return *millimetres(cell, coordinate); };

  const double r_mm = c.reference_distance * wire::kMetresToMillimetres;
  const auto i0 = static_cast<double>(*i), j0 = static_cast<double>(*j);
  // xb and xt are the nominal x on the cell's two Y edges, yl and yr the nominal y on its two X
  // edges. With a 100 mm spacing, i = 2 and recorded x of 201 and 301, a reading of 251 gives 250.
  const double xb = remap_clamped(x, mm(c00, Coordinate::X), mm(c10, Coordinate::X), i0 * r_mm, (i0 + 1) * r_mm);
  const double xt = remap_clamped(x, mm(c01, Coordinate::X), mm(c11, Coordinate::X), i0 * r_mm, (i0 + 1) * r_mm);
  const double yl = remap_clamped(y, mm(c00, Coordinate::Y), mm(c01, Coordinate::Y), j0 * r_mm, (j0 + 1) * r_mm);
  const double yr = remap_clamped(y, mm(c10, Coordinate::Y), mm(c11, Coordinate::Y), j0 * r_mm, (j0 + 1) * r_mm);

  constexpr double kM = wire::kMillimetresToMetres;
  const double r = c.reference_distance;
  return line_intersection(xb * kM, j0 * r, xt * kM, (j0 + 1) * r, i0 * r, yl * kM, (i0 + 1) * r, yr * kM);
}

}  // namespace tabulon::model
