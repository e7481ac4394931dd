/*
 * Turns the time between two ends into the pause before the next reload.
 */
#include "shell/desktop/reload_backoff.h"

#include <algorithm>

namespace tabulon::shell::desktop {

std::chrono::milliseconds ReloadBackoff::process_ended(TimePoint now) {
  const bool soon_again = last_end_ && now - *last_end_ < kRecovered;
  last_end_ = now;
  if (!soon_again) {
    pause_ = std::chrono::milliseconds(0);
  } else {
    // Zero cannot double, so it steps to 1 s; 16 s becomes 30 s, not 32.
    pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
  }
  return pause_;
}

}  // namespace tabulon::shell::desktop
