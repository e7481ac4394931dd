// The calibration grid's shape rules and its cell addressing in both storage orders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/nonlinear_calibration.h"

namespace tabulon::model {
namespace {

TEST(NonlinearGridNew, SizesTheGridFromTheRangesAndTheSpacing) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double reference, x_range, y_range;
    std::size_t rows, cols;
  };
  for (const Case& c : std::vector<Case>{
           {0.010, 0.025, 0.020, 4, 3},
           {0.127, 3.048, 2.032, 25, 17},
           {0.010, 0.0, 0.0, 1, 1},
           {0.010, -0.5, 0.010, 1, 2},      // a negative quotient counts as 0
           {0.010, kNaN, 0.010, 1, 2},      // and so does NaN
           {0.0, 0.010, 0.010, 0, 0},       // the +1 overflows: empty
           {0.010, kInf, 0.010, 0, 0},
           {1e-9, 3.0, 3.0, 0, 0},          // beyond the cell cap: empty instead of out of memory
       }) {
    const NonlinearCalibration grid = nonlinear_grid_new(c.reference, c.x_range, c.y_range);
    SCOPED_TRACE(::testing::Message() << c.reference << " " << c.x_range << " " << c.y_range);
    EXPECT_EQ(grid.grid.rows(), c.rows);
    EXPECT_EQ(grid.grid.cols(), c.cols);
    EXPECT_EQ(grid.grid.cells().size(), c.rows * c.cols);
    for (const auto& cell : grid.grid.cells()) EXPECT_FALSE(cell.has_value());
    EXPECT_EQ(grid.reference_distance, c.reference);
  }
}

TEST(Grid, AddressesCellsByRowAndColumnInEitherOrder) {
  for (GridOrder order : {GridOrder::RowMajor, GridOrder::ColumnMajor}) {
    Grid<int> grid(2, 3, order);
    EXPECT_TRUE(grid.set(1, 2, 7));
    EXPECT_TRUE(grid.set(0, 1, 5));
    EXPECT_FALSE(grid.set(2, 0, 9));  // outside: refused, nothing changes
    EXPECT_EQ(grid.get(3, 3), nullptr);
    EXPECT_EQ(*grid.get(1, 2), 7);
    EXPECT_EQ(*grid.get(0, 1), 5);
    const std::vector<int> laid_out(grid.cells().begin(), grid.cells().end());
    const std::vector<int> expected = order == GridOrder::RowMajor ? std::vector<int>{0, 5, 0, 0, 0, 7}
                                                                   : std::vector<int>{0, 0, 5, 0, 0, 7};
    EXPECT_EQ(laid_out, expected);
  }
}

}  // namespace
}  // namespace tabulon::model
