// When to reload a page whose web process ended: at once the first time, then after a pause that
// doubles with each end that follows soon after the last (1 s, 2 s, 4 s … up to 30 s), so a page
// that dies again and again is not reloaded in a loop. A page that lived a minute since its last
// end starts over. The time comes in with each end, so tests need no clock of their own.
#pragma once

#include <chrono>
#include <optional>

namespace tabulon::shell::desktop {

class ReloadBackoff {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{30000};
  static constexpr std::chrono::seconds kRecovered{60};

  // The page's web process ended at `now`: how long to wait before reloading it.
  std::chrono::milliseconds process_ended(TimePoint now);

 private:
  std::optional<TimePoint> last_end_;
  std::chrono::milliseconds pause_{0};
};

}  // namespace tabulon::shell::desktop
