// Where a moving axis stands at a moment of the wall clock: each axis sweeps from -25 mm to +25 mm
// and back at a steady speed, 5 mm/s for the first axis, 10 for the second, 15 for the third.
// Being a known function of the wall clock, it lets another process on the same machine tell from
// a shown position when the line that carried it was sent.
#pragma once

#include <chrono>
#include <cstddef>

namespace device_sim {

inline constexpr double kMotionAmplitudeMm = 25.0;

double motion_speed_mm_per_s(std::size_t axis);
double motion_position_mm(std::size_t axis, std::chrono::system_clock::time_point at);

}  // namespace device_sim
