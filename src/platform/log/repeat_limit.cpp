/*
 * Admits a burst per interval and counts the rest. With burst 2 and interval 10 s, records at 0,
 * 1, 2 and 3 s give two written, two counted; one at 12 s reports 2 and opens a new interval.
 */
#include "platform/log/repeat_limit.h"

#include <utility>

namespace tabulon::log {

RepeatLimit::Verdict RepeatLimit::admit(TimePoint now) {
  Verdict verdict;
  verdict.ended_left_out = take_ended(now);
  if (!interval_start_) {
    interval_start_ = now;
    written_ = 0;
  }
  if (written_ < settings_.burst) {
    ++written_;
    verdict.write = true;
  } else {
    ++left_out_;
  }
  return verdict;
}

std::size_t RepeatLimit::take_ended(TimePoint now) {
  if (!interval_start_ || now - *interval_start_ < settings_.interval) return 0;
  interval_start_.reset();
  return std::exchange(left_out_, 0);
}

// The interval stays open, so this does not renew the burst.
std::size_t RepeatLimit::take_left_out() { return std::exchange(left_out_, 0); }

}  // namespace tabulon::log
