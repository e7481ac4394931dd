/*
 * Counts failures and releases the count when due: failures at 0, 0.4 and 1 s return 1, 0 and 2.
 */
#include "platform/log/failure_report.h"

#include <utility>

namespace tabulon::log {

std::size_t FailureReport::failed(TimePoint now) {
  ++pending_;
  if (last_report_ && now - *last_report_ < kInterval) return 0;
  last_report_ = now;
  return std::exchange(pending_, 0);
}

std::size_t FailureReport::take_pending() { return std::exchange(pending_, 0); }

}  // namespace tabulon::log
