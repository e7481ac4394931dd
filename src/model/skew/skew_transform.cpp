/*
 * Builds the matrix of the skew frame from the four stored coordinates and applies it to
 * positions. Coordinates enter through the capture function, which refreshes the matrix in the
 * set-up each time. Applying it reads only that stored matrix, so code that sets a coordinate
 * directly must recompute the matrix too.
 */
#include "model/skew/skew_transform.h"

#include <cmath>

#include "model/measurement_geometry.h"
#include "wire/json_writer.h"

namespace tabulon::model {

std::array<double, 9> skew_matrix(const SkewSetup& setup) {
  const bool origin_set = setup.origin_x && setup.origin_y;
  const double ox = origin_set ? *setup.origin_x : 0.0;
  const double oy = origin_set ? *setup.origin_y : 0.0;
  // atan2 takes the reversed difference, and adding pi turns it round to the direction from the
  // origin, with fmod folding 2 pi to 0. Origin (0, 0) and point (0, 1) give -pi/2 + pi = pi/2, so
  // the point lands on +X.
  const double theta = setup.point_x && setup.point_y
                           ? std::fmod(std::atan2(oy - *setup.point_y, ox - *setup.point_x) + kPi, kTwoPi)
                           : 0.0;
  const double x0 = wire::kMetresToMillimetres * ox;
  const double y0 = wire::kMetresToMillimetres * oy;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // Column by column: m00, m10, m20, m01, m11, m21, m02, m12, m22.
  return {c, -s, 0.0, s, c, 0.0, -x0 * c - s * y0, s * x0 - c * y0, 1.0};
}

PositionPair apply_skew_transform(const SkewSetup& setup, const PositionPair& position) {
  const std::array<double, 9>& m = setup.matrix;
  const double x = position.first * wire::kMetresToMillimetres;
  const double y = position.second * wire::kMetresToMillimetres;
  return {(m[0] * x + m[3] * y + m[6]) * wire::kMillimetresToMetres,
          (m[1] * x + m[4] * y + m[7]) * wire::kMillimetresToMetres};
}

messages::SkewState skew_state(const SkewSetup& setup) {
  return messages::derive_skew_state(setup.origin_x, setup.origin_y, setup.point_x, setup.point_y);
}

void capture_skew_coordinates(SkewSetup& setup, SkewTarget target, bool set_x, bool set_y,
                              const PositionPair& input) {
  std::optional<double>& x = target == SkewTarget::Origin ? setup.origin_x : setup.point_x;
  std::optional<double>& y = target == SkewTarget::Origin ? setup.origin_y : setup.point_y;
  // While only one origin coordinate is set, the matrix still uses (0, 0) for both.
  if (set_x) {
    x = input.first;
    setup.matrix = skew_matrix(setup);
  }
  if (set_y) {
    y = input.second;
    setup.matrix = skew_matrix(setup);
  }
}

}  // namespace tabulon::model
