// Which linear scale factors an axis may be given, by hand or from a gage calibration file. A
// scale corrects a scale's reading by parts per thousand, or turns the reading round (a negative
// factor, for an axis mounted the other way); a tenth to ten times in size holds every such
// correction and any lever or gearing between the table and its scale with room to spare. Zero
// would pin the axis to its offset, and a factor far beyond makes every corrected position
// overflow or collapse to nothing.
#pragma once

#include <cmath>

namespace tabulon::model {

inline constexpr double kMinLinearScaleMagnitude = 0.1;
inline constexpr double kMaxLinearScaleMagnitude = 10.0;

// What a refused scale is told with.
inline constexpr char kLinearScaleRule[] = "linear scale must lie from 0.1 to 10, or from -10 to -0.1";

// Finite, and its size from kMinLinearScaleMagnitude to kMaxLinearScaleMagnitude, either sign.
inline bool is_sound_linear_scale(double scale) {
  const double size = std::fabs(scale);
  return size >= kMinLinearScaleMagnitude && size <= kMaxLinearScaleMagnitude;  // false for NaN
}

}  // namespace tabulon::model
