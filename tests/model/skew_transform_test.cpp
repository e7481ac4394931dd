// The skew matrix rule and the transform, with worked values in millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "model/millimetres.h"
#include "model/skew/skew_transform.h"

namespace tabulon::model {
namespace {

using test_units::kTol;
// Checks the matrix that skew_matrix derives from an origin and a point, the state that skew_state
// reports, and the positions that apply_skew_transform returns. Set-ups are stored in metres while
// the tables are written in millimetres, so values are scaled on the way in and out. A second test
// fills a set-up through capture_skew_coordinates and expects the same matrix as one built in one
// go.
std::optional<double> mm(double v) { return v * 0.001; }

SkewSetup setup_of(std::optional<double> ox, std::optional<double> oy, std::optional<double> px,
                   std::optional<double> py) {
  // The matrix starts empty and is computed once the four coordinates are in place, since it
  // depends on them.
  SkewSetup setup{ox, oy, px, py, {}};
  setup.matrix = skew_matrix(setup);
  return setup;
}

TEST(SkewTransform, MovesPositionsIntoTheFrameOfOriginAndPoint) {
  using messages::SkewState;
  struct Case {
    const char* what;
    SkewSetup setup;
    PositionPair in_mm, out_mm;
    SkewState state;
  };
  const double r = std::sqrt(2.0) * 100.0;  // |(200, 150) − (100, 50)|
  // About 26.6 degrees, the direction of the point (100, 50) seen from (0, 0). Turning (10, 0)
  // back by it gives about (8.94, −4.47).
  const double a = std::atan2(50.0, 100.0);
  // The origin is subtracted first and the result then turned until the point lies on +X: (200,
  // 150) becomes (100, 100) and then (141.42, 0), while (100, 150) becomes (0, 100) and then
  // (70.71, 70.71). A point without an origin does turn positions, yet its state is still None.
  for (const Case& c : std::vector<Case>{
           {"initial set-up: identity", SkewSetup{}, {12.5, -7.25}, {12.5, -7.25}, SkewState::None},
           {"only origin x: identity", setup_of(mm(100), {}, {}, {}), {12.5, -7.25}, {12.5, -7.25}, SkewState::None},
           {"origin only: translation", setup_of(mm(100), mm(50), {}, {}), {150, 80}, {50, 30}, SkewState::Origin},
           {"full: the point lands on +X", setup_of(mm(100), mm(50), mm(200), mm(150)), {200, 150}, {r, 0},
            SkewState::Full},
           {"full: the origin lands on (0, 0)", setup_of(mm(100), mm(50), mm(200), mm(150)), {100, 50}, {0, 0},
            SkewState::Full},
           {"full: a point left of the axis", setup_of(mm(100), mm(50), mm(200), mm(150)), {100, 150},
            {100 / std::sqrt(2.0), 100 / std::sqrt(2.0)}, SkewState::Full},
           {"point only: rotation about (0, 0)", setup_of({}, {}, mm(100), mm(50)), {100, 50},
            {std::hypot(100.0, 50.0), 0}, SkewState::None},
           {"point only: (10, 0) turned by −atan2(50, 100)", setup_of({}, {}, mm(100), mm(50)), {10, 0},
            {10 * std::cos(a), -10 * std::sin(a)}, SkewState::None},
           {"point on the origin: turned by π", setup_of(mm(100), mm(50), mm(100), mm(50)), {110, 50}, {-10, 0},
            SkewState::Full},
       }) {
    SCOPED_TRACE(c.what);
    const PositionPair out = apply_skew_transform(c.setup, {c.in_mm.first * 0.001, c.in_mm.second * 0.001});
    EXPECT_NEAR(out.first * 1000, c.out_mm.first, kTol);
    EXPECT_NEAR(out.second * 1000, c.out_mm.second, kTol);
    EXPECT_EQ(skew_state(c.setup), c.state);
    EXPECT_EQ(c.setup.matrix[2], 0.0);  // the third row stays (0, 0, 1)
    EXPECT_EQ(c.setup.matrix[5], 0.0);
    EXPECT_EQ(c.setup.matrix[8], 1.0);
  }
}

TEST(SkewTransform, CaptureTakesXThenYAndRecomputesTheMatrix) {
  SkewSetup setup;
  // Only the X flag is set, so the 0.05 offered for Y must not be stored.
  capture_skew_coordinates(setup, SkewTarget::Origin, true, false, {0.1, 0.05});
  EXPECT_EQ(setup.origin_x, 0.1);
  EXPECT_FALSE(setup.origin_y);
  EXPECT_EQ(setup.matrix, SkewSetup{}.matrix);  // half an origin counts as (0, 0)
  // Only Y is taken now; the 0.7 shows that the X captured earlier is not overwritten.
  capture_skew_coordinates(setup, SkewTarget::Origin, false, true, {0.7, 0.05});
  EXPECT_EQ(setup.origin_x, 0.1);
  EXPECT_EQ(setup.origin_y, 0.05);
  capture_skew_coordinates(setup, SkewTarget::Point, true, true, {0.2, 0.15});
  EXPECT_EQ(setup.point_x, 0.2);
  EXPECT_EQ(setup.point_y, 0.15);
  EXPECT_EQ(setup.matrix, setup_of(0.1, 0.05, 0.2, 0.15).matrix);
  const SkewSetup before = setup;
  // With neither flag set the capture changes nothing, whatever position it is given.
  capture_skew_coordinates(setup, SkewTarget::Point, false, false, {9.0, 9.0});
  EXPECT_EQ(setup, before);
}

}  // namespace
}  // namespace tabulon::model
