// A failure that repeats, told at most once a second with the count held back since the last
// telling, so that it neither floods its reader nor goes unnoticed. The time comes in with each
// failure. Not thread-safe: one owner uses it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace tabulon::log {

class FailureReport {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kInterval{1};

  // Counts one failure at `now`; returns the number to tell (this one and those held back since the
  // last telling) when a telling is due, else 0.
  std::size_t failed(TimePoint now);
  // The failures held back since the last telling, for a last word.
  std::size_t take_pending();

 private:
  std::size_t pending_ = 0;
  std::optional<TimePoint> last_report_;
};

}  // namespace tabulon::log
