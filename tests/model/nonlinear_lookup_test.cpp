// The calibration grid lookup: bracket search, remap, intersection, and worked corrections inside,
// outside, on the edges of and with missing corners of a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "model/millimetres.h"
#include "model/nonlinear_lookup.h"

namespace tabulon::model {
namespace {

using test_units::kTol;
// Tests the way back from a measured reading to its nominal position. The building blocks come
// first: the bracket search that picks an interval, the clamped remap and the line intersection.
// Then nonlinear_correct runs on small grids whose cell (i, j) holds where the nominal node (10i,
// 10j) mm was measured. A reading that no complete cell encloses must give no result instead of an
// extrapolated one.
constexpr std::nullopt_t none = std::nullopt;

TEST(BracketSearch, FindsTheCellWhoseIntervalHoldsTheKey) {
  using V = std::vector<std::optional<double>>;
  struct Case {
    V values;
    double key;
    // Bracket k means values[k] <= key < values[k + 1] with both ends present. Being half open, it
    // gives a key on an inner value to one bracket only: 10 in {0, 10, 20} belongs to 1 and not to
    // 0.
    std::optional<std::size_t> bracket;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 10, 20}, 5, 0},
           {{0, 10, 20}, 10, 1},   // equal to a recorded value: the bracket starting there
           {{0, 10, 20}, 20, none},  // equal to the last: no bracket
           {{0, 10, 20}, -1, none},
           {{0, 10, 20}, 25, none},
           {{0, 10, 20, none}, 15, 1},
           {{0, none, 20}, 5, none},  // the gap steers down, and [0, gap) is no bracket
           {{none, 10, 20}, 15, 1},
           {{0}, 0, none},
           {{0, none}, 0, none},  // only index 0 present
           {{}, 0, none},
           {{none, none}, 0, none},
       }) {
    EXPECT_EQ(bracket_search(c.values, c.key), c.bracket) << c.key;
  }
}

TEST(RemapAndIntersection, ClampAndParallelLines) {
  EXPECT_DOUBLE_EQ(remap_clamped(5, 0, 10, 100, 200), 150);
  EXPECT_DOUBLE_EQ(remap_clamped(-5, 0, 10, 100, 200), 100);  // never extrapolates
  EXPECT_DOUBLE_EQ(remap_clamped(15, 0, 10, 100, 200), 200);
  // The key lies above the empty range, so the result is the upper end. The key in the next check
  // equals both ends, a 0/0 with no defined position, and gives NaN.
  EXPECT_DOUBLE_EQ(remap_clamped(6, 5, 5, 100, 200), 200);  // zero-width source: clamped
  EXPECT_TRUE(std::isnan(remap_clamped(5, 5, 5, 100, 200)));
  // The diagonals of a square with side 2 meet in its middle, (1, 1). The later pair, y = 0 and y
  // = 1, is parallel and gives no point.
  const auto crossing = line_intersection(0, 0, 2, 2, 0, 2, 2, 0);
  ASSERT_TRUE(crossing);
  EXPECT_DOUBLE_EQ(crossing->first, 1);
  EXPECT_DOUBLE_EQ(crossing->second, 1);
  EXPECT_FALSE(line_intersection(0, 0, 1, 0, 0, 1, 1, 1));
}

// A 3 × 3 grid of 10 mm spacing whose cell (i, j) was recorded at measured(i, j) millimetres.
NonlinearCalibration grid(const std::function<std::optional<std::pair<double, double>>(int, int)>& measured) {
  // A range of 20 mm at 10 mm spacing makes two intervals, and so three nodes each way.
  NonlinearCalibration c = nonlinear_grid_new(0.010, 0.020, 0.020);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // A pair that is not given leaves its cell empty, which is how the cases below make gaps.
      if (auto p = measured(i, j)) c.grid.set(i, j, CalibrationPoint{p->first * 0.001, p->second * 0.001});
    }
  }
  return c;
}

TEST(NonlinearCorrect, MapsReadingsBackOntoTheNominalGrid) {
  using P = std::optional<std::pair<double, double>>;
  const auto nominal = [](int i, int j) -> P { return std::pair{i * 10.0, j * 10.0}; };
  const auto scaled = [](int i, int j) -> P { return std::pair{i * 10.1, j * 10.1}; };
  // Each step in j shifts x by 1 mm. The reading (6, 5) lies halfway up the first cell, where the
  // shift is 0.5, so its nominal position is (5.5, 5).
  const auto sheared = [](int i, int j) -> P { return std::pair{i * 10.0 + j * 1.0, j * 10.0}; };
  const auto without_11 = [&](int i, int j) -> P { return i == 1 && j == 1 ? none : nominal(i, j); };
  const auto without_22 = [&](int i, int j) -> P { return i == 2 && j == 2 ? none : nominal(i, j); };
  // Column 0 keeps a single recorded node, so a search along it finds no interval, although the
  // other columns are complete.
  const auto only_origin_in_column_0 = [&](int i, int j) -> P { return j == 0 && i > 0 ? none : nominal(i, j); };
  struct Case {
    const char* what;
    NonlinearCalibration calibration;
    std::pair<double, double> reading_mm;
    P corrected_mm;
  };
  // The outer edges follow the half-open brackets: x = 10 starts the second cell and is corrected,
  // while x = 20 starts none and gives no result. One missing corner disables only the cells that
  // use it: without (2, 2), the reading (15, 15) fails but (5, 5) still works.
  for (const Case& c : std::vector<Case>{
           {"nominal grid: identity inside a cell", grid(nominal), {5, 5}, std::pair{5.0, 5.0}},
           {"nominal grid: identity in another cell", grid(nominal), {12.5, 17.5}, std::pair{12.5, 17.5}},
           {"scaled grid", grid(scaled), {5.05, 5.05}, std::pair{5.0, 5.0}},
           {"scaled grid, on a recorded node", grid(scaled), {10.1, 15.15}, std::pair{10.0, 15.0}},
           {"sheared grid", grid(sheared), {6, 5}, std::pair{5.5, 5.0}},
           {"on the first node", grid(nominal), {0, 0}, std::pair{0.0, 0.0}},
           {"on an inner edge", grid(nominal), {10, 5}, std::pair{10.0, 5.0}},
           {"on the last recorded x", grid(nominal), {20, 5}, none},
           {"on the last recorded y", grid(nominal), {5, 20}, none},
           {"below the first node", grid(nominal), {-0.1, 5}, none},
           {"beyond the last node", grid(nominal), {5, 25}, none},
           {"a missing corner", grid(without_22), {15, 15}, none},
           {"a complete cell beside the missing corner", grid(without_22), {5, 5}, std::pair{5.0, 5.0}},
           {"a gap in the searched row steers below it", grid(without_11), {15, 15}, none},
           {"only (0, 0) in column 0", grid(only_origin_in_column_0), {5, 5}, none},
       }) {
    SCOPED_TRACE(c.what);
    const P out = nonlinear_correct(c.calibration, {c.reading_mm.first * 0.001, c.reading_mm.second * 0.001});
    // Fatal, so that past the next line both values are known to exist and can be dereferenced.
    ASSERT_EQ(out.has_value(), c.corrected_mm.has_value());
    if (!out) continue;
    EXPECT_NEAR(out->first * 1000, c.corrected_mm->first, kTol);
    EXPECT_NEAR(out->second * 1000, c.corrected_mm->second, kTol);
  }
}

TEST(NonlinearCorrect, GridsWithOneLineGiveNoResult) {
  NonlinearCalibration flat = nonlinear_grid_new(0.010, 0.020, 0.0);  // one column
  // Fills every row, so the lack of a result comes from the single column, which leaves no
  // interval in y, and not from a gap.
  for (std::size_t i = 0; i < flat.grid.rows(); ++i) flat.grid.set(i, 0, CalibrationPoint{i * 0.01, 0.0});
  EXPECT_FALSE(nonlinear_correct(flat, {0.005, 0.0}));
}

}  // namespace
}  // namespace tabulon::model
