// Worked values of the line, straightness and arc geometry, in millimetres and radians.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/measurement_geometry.h"
#include "model/millimetres.h"

namespace tabulon::model {
namespace {

using test_units::kTol;
using test_units::mm;

// Checks distance, direction, max_deviation and arc_through against tables of worked values.
// Points are written in millimetres and turned into metres by mm(), so lengths are multiplied by
// 1000 before they are compared, while angles stay in radians. Degenerate input has its own
// expectations: a zero-length line still has a direction, a closed straightness line deviates by
// 0, and an arc without a centre gives values that are not finite.
TEST(LineGeometry, LengthAndSlopeInEveryQuadrant) {
  struct Case {
    ModelPoint p1, p2;
    double length_mm, slope;
  };
  const double d = std::sqrt(200.0);
  for (const Case& c : std::vector<Case>{
           {mm(0, 0), mm(10, 0), 10, 0},
           {mm(10, 0), mm(0, 0), 10, kPi},
           {mm(0, 0), mm(0, 10), 10, kPi / 2},
           {mm(0, 0), mm(0, -10), 10, 3 * kPi / 2},
           {mm(0, 0), mm(10, 10), d, kPi / 4},
           {mm(0, 0), mm(-10, 10), d, 3 * kPi / 4},
           {mm(0, 0), mm(-10, -10), d, 5 * kPi / 4},
           {mm(0, 0), mm(10, -10), d, 7 * kPi / 4},
           {mm(3, 4), mm(3, 4), 0, kPi},  // a zero-length line points along π
       }) {
    SCOPED_TRACE(::testing::Message() << c.p1.x << "," << c.p1.y << " -> " << c.p2.x << "," << c.p2.y);
    EXPECT_NEAR(distance(c.p1, c.p2) * 1000, c.length_mm, kTol);
    // Slopes are expected from 0 up to 2π, so (0, -10) seen from the origin gives 3π/2 and not
    // -π/2.
    EXPECT_NEAR(direction(c.p1, c.p2), c.slope, kTol);
  }
}

TEST(StraightnessGeometry, LargestDistanceOfTheInteriorPoints) {
  struct Case {
    std::vector<ModelPoint> points;
    double deviation_mm;
  };
  for (const Case& c : std::vector<Case>{
           {{mm(0, 0), mm(5, 1), mm(10, 0)}, 1},
           {{mm(0, 0), mm(5, 0), mm(10, 1), mm(15, 0)}, 1},
           {{mm(0, 0), mm(5, -2), mm(10, 1), mm(20, 0)}, 2},  // below the line counts the same
           {{mm(0, 0), mm(5, 5), mm(0, 0)}, 0},               // first = last: 0, not NaN
           {{mm(0, 0), mm(10, 0)}, 0},                        // no interior point
       }) {
    // Leaves out both end points, which define the line that the others are measured from. Each
    // case needs at least two points, as size() - 2 would wrap around below that; exactly two give
    // an empty span.
    const std::span<const ModelPoint> interior(c.points.data() + 1, c.points.size() - 2);
    EXPECT_NEAR(max_deviation(c.points.front(), c.points.back(), interior) * 1000, c.deviation_mm, kTol);
  }
}

TEST(ArcGeometry, CentreRadiusAndTheSweepThroughTheMiddlePoint) {
  struct Case {
    const char* what;
    ModelPoint p1, p2, p3;
    // Holds plain millimetres, not the result of mm(), since it is compared after the computed
    // centre is multiplied by 1000.
    ModelPoint center_mm;
    double radius_mm, theta;
  };
  // Radius of the circle through (0, 0), (10, 0) and (0, 10): its centre is (5, 5), hence √(25 +
  // 25).
  const double r50 = std::sqrt(50.0);
  // The middle point decides which way round the arc goes: from (10, 0) to (0, 10), passing (6, 8)
  // gives π/2 but passing (-6, -8) gives 3π/2. The sweep is positive in both turning directions,
  // so swapping the end points changes nothing. The odd x of -2.071 is 5 - √50, the leftmost point
  // of that circle.
  for (const Case& c : std::vector<Case>{
           {"quarter, counter-clockwise", mm(10, 0), mm(6, 8), mm(0, 10), {0, 0}, 10, kPi / 2},
           {"quarter, clockwise", mm(0, 10), mm(6, 8), mm(10, 0), {0, 0}, 10, kPi / 2},
           {"three quarters: p2 on the long way round", mm(10, 0), mm(-6, -8), mm(0, 10), {0, 0}, 10, 3 * kPi / 2},
           {"first chord along X, long way round", mm(0, 0), mm(10, 0), mm(0, 10), {5, 5}, r50, 3 * kPi / 2},
           {"first chord along Y, long way round", mm(10, 0), mm(10, 10), mm(0, 0), {5, 5}, r50, 3 * kPi / 2},
           {"first chord along X, short way", mm(0, 0), mm(-2.0710678118654755, 5), mm(0, 10), {5, 5}, r50, kPi / 2},
           {"half circle, clockwise", mm(0, 0), mm(10, 10), mm(20, 0), {10, 0}, 10, kPi},
           {"half circle, counter-clockwise", mm(10, 0), mm(0, 10), mm(-10, 0), {0, 0}, 10, kPi},
       }) {
    SCOPED_TRACE(c.what);
    const ArcGeometry arc = arc_through(c.p1, c.p2, c.p3);
    EXPECT_NEAR(arc.center.x * 1000, c.center_mm.x, kTol);
    EXPECT_NEAR(arc.center.y * 1000, c.center_mm.y, kTol);
    EXPECT_NEAR(arc.radius * 1000, c.radius_mm, kTol);
    EXPECT_NEAR(arc.theta, c.theta, kTol);
    EXPECT_NEAR(arc.arc_length * 1000, c.radius_mm * c.theta, kTol);
  }
}

TEST(ArcGeometry, CollinearOrCoincidentPointsHaveNoCentre) {
  for (const auto& [p1, p2, p3] : std::vector<std::tuple<ModelPoint, ModelPoint, ModelPoint>>{
           {mm(0, 0), mm(5, 5), mm(10, 10)},
           {mm(0, 0), mm(10, 0), mm(20, 0)},
           {mm(1, 1), mm(1, 1), mm(5, 0)},  // p1 = p2
           {mm(1, 1), mm(5, 0), mm(5, 0)},  // p2 = p3
       }) {
    const ArcGeometry arc = arc_through(p1, p2, p3);
    // One coordinate that is not finite is enough here, whereas radius, sweep and arc length must
    // each fail to be finite.
    EXPECT_FALSE(std::isfinite(arc.center.x) && std::isfinite(arc.center.y));
    EXPECT_FALSE(std::isfinite(arc.radius));
    EXPECT_FALSE(std::isfinite(arc.theta));
    EXPECT_FALSE(std::isfinite(arc.arc_length));
  }
}

TEST(ArcGeometry, NearlyFlatArcsStayFinite) {
  // Points a whisker off a line: the cosine route would meet arguments just beyond ±1 here.
  for (double sag : {1e-6, 1e-9, 1e-12}) {
    // The sag is in millimetres over a chord of 2000. For such a flat arc the sweep is about 8 ·
    // sag / chord, so 1e-6 gives 4e-9, far below the bound, while a sweep taken the long way round
    // would be near 2π and fail.
    const ArcGeometry arc = arc_through(mm(0, 0), mm(1000, sag), mm(2000, 0));
    EXPECT_TRUE(std::isfinite(arc.theta)) << sag;
    EXPECT_GE(arc.theta, 0.0);
    EXPECT_LT(arc.theta, 1e-3);
  }
}

}  // namespace
}  // namespace tabulon::model
