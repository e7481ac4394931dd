#include "model/measurement_geometry.h"

#include <cmath>
#include <limits>

namespace tabulon::model {

double distance(const ModelPoint& a, const ModelPoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

double direction(const ModelPoint& from, const ModelPoint& to) {
  return std::fmod(std::atan2(from.y - to.y, from.x - to.x) + kPi, kTwoPi);
}

double max_deviation(const ModelPoint& first, const ModelPoint& last, std::span<const ModelPoint> interior) {
  if (interior.empty()) return 0.0;
  const double dx = last.x - first.x;
  const double dy = last.y - first.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  double maximum = 0.0;
  bool started = false;
  for (const ModelPoint& p : interior) {
    const double d = std::fabs((p.y - first.y) * dx - (p.x - first.x) * dy) / length;
    // A NaN distance replaces the running maximum, as a plain "keep the greater" does.
    if (!started || !(maximum > d)) maximum = d;
    started = true;
  }
  return std::isnan(maximum) ? 0.0 : maximum;
}

ArcGeometry arc_through(const ModelPoint& p1, const ModelPoint& p2, const ModelPoint& p3) {
  // The centre relative to p1 solves u·c = |u|²/2 and v·c = |v|²/2 (the perpendicular bisectors of
  // p1p2 and p1p3, which meet where those of p1p2 and p2p3 do). Working relative to p1 keeps the
  // rounding small; the determinant is zero exactly for collinear or coincident points.
  const double ux = p2.x - p1.x, uy = p2.y - p1.y;
  const double vx = p3.x - p1.x, vy = p3.y - p1.y;
  const double cross = ux * vy - uy * vx;
  const double u2 = ux * ux + uy * uy;
  const double v2 = vx * vx + vy * vy;
  const double cx = (u2 * vy - v2 * uy) / (2.0 * cross);
  const double cy = (ux * v2 - vx * u2) / (2.0 * cross);

  ArcGeometry arc;
  arc.center = {p1.x + cx, p1.y + cy};
  arc.radius = std::sqrt(cx * cx + cy * cy);
  if (!std::isfinite(arc.center.x) || !std::isfinite(arc.center.y)) {
    arc.theta = std::numeric_limits<double>::quiet_NaN();
    arc.arc_length = arc.radius * arc.theta;
    return arc;
  }
  // The angle from the radius to p1 to the radius to p3, counter-clockwise; atan2 of the cross
  // and dot products never meets the rounding that puts an arc cosine's argument beyond ±1.
  const double ax = -cx, ay = -cy;                         // p1 − centre
  const double bx = p3.x - arc.center.x, by = p3.y - arc.center.y;  // p3 − centre
  double sweep = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
  // p1, p2, p3 turning clockwise means the arc through p2 runs clockwise from p1 to p3.
  if (cross < 0.0) sweep = -sweep;
  if (sweep < 0.0) sweep += kTwoPi;
  arc.theta = sweep;
  arc.arc_length = arc.radius * arc.theta;
  return arc;
}

}  // namespace tabulon::model
