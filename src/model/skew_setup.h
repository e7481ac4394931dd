// The skew compensation set-up: origin and skew point (metres) and the 3 × 3 matrix derived from
// them, stored column by column and acting on homogeneous millimetres. Lives in memory only.
#pragma once

#include <array>
#include <optional>

namespace tabulon::model {

struct SkewSetup {
  std::optional<double> origin_x;
  std::optional<double> origin_y;
  std::optional<double> point_x;
  std::optional<double> point_y;
  // m00, m10, m20, m01, m11, m21, m02, m12, m22; the identity until a set-up is made.
  std::array<double, 9> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

  friend bool operator==(const SkewSetup&, const SkewSetup&) = default;
};

}  // namespace tabulon::model
