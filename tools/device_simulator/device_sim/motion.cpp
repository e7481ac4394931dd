#include "device_sim/motion.h"

#include <cmath>

namespace device_sim {

double motion_speed_mm_per_s(std::size_t axis) { return 5.0 * static_cast<double>(axis + 1); }

double motion_position_mm(std::size_t axis, std::chrono::system_clock::time_point at) {
  // The distance travelled since the epoch, folded onto one sweep up and back (4 amplitudes long).
  // Whole microseconds first, so the seconds since 1970 lose no precision in the double.
  const double round_trip_mm = 4.0 * kMotionAmplitudeMm;
  const double round_trip_us = round_trip_mm / motion_speed_mm_per_s(axis) * 1e6;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  double into_trip_us = std::fmod(static_cast<double>(us), round_trip_us);
  if (into_trip_us < 0) into_trip_us += round_trip_us;  // before the epoch
  const double travelled = into_trip_us / round_trip_us * round_trip_mm;
  return travelled <= 2.0 * kMotionAmplitudeMm ? travelled - kMotionAmplitudeMm : 3.0 * kMotionAmplitudeMm - travelled;
}

}  // namespace device_sim
