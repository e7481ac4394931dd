// The geometry of lines, straightness and arcs, in metres and radians. Degenerate input is no
// error: the formulas' own values (0, π, infinity or NaN) come back and travel on.
#pragma once

#include <span>

#include "model/measurement_state.h"

namespace tabulon::model {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

double distance(const ModelPoint& a, const ModelPoint& b);

// The direction from `from` towards `to`, counter-clockwise from +X, in [0, 2π); π when the two
// points coincide.
double direction(const ModelPoint& from, const ModelPoint& to);

// The largest distance of the `interior` points from the line through `first` and `last`; 0 when
// there are none, and 0 instead of NaN when `first` and `last` coincide.
double max_deviation(const ModelPoint& first, const ModelPoint& last, std::span<const ModelPoint> interior);

struct ArcGeometry {
  ModelPoint center;
  double radius = 0.0;
  double theta = 0.0;  // the sweep from p1 through p2 to p3, in [0, 2π)
  double arc_length = 0.0;
};

// The circle through three points and the sweep of the arc that starts at p1, passes p2 and ends
// at p3, so an arc over half a circle measures as such. Collinear points, or two consecutive
// points that coincide, have no centre: every value is then infinite or NaN.
ArcGeometry arc_through(const ModelPoint& p1, const ModelPoint& p2, const ModelPoint& p3);

}  // namespace tabulon::model
