// A limit on a record that can repeat without end, such as a device sending lines the program
// cannot read: in each interval the first `burst` records are written and the rest only counted,
// and the interval's end is told with that count in one line (as syslog's "last message repeated N
// times" does). An interval begins with the first record after the last one ended. The owner gives
// the time, so the limit needs no clock of its own. Not thread-safe: one owner uses it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace tabulon::log {

class RepeatLimit {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Settings {
    std::size_t burst{};  // records written in each interval
    std::chrono::steady_clock::duration interval{};
  };

  struct Verdict {
    // More than 0: an interval ended before this record, leaving out this many; to be told first.
    std::size_t ended_left_out = 0;
    bool write = false;  // whether this record is written
  };

  explicit RepeatLimit(Settings settings) : settings_(settings) {}

  // One record at `now`.
  Verdict admit(TimePoint now);
  // The count of an interval that has ended by `now` (then closed), or 0: none ended, or it left
  // nothing out.
  std::size_t take_ended(TimePoint now);
  // What the current interval has left out so far, told before its end (the owner is ending).
  std::size_t take_left_out();

  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
  std::optional<TimePoint> interval_start_;
  std::size_t written_ = 0;
  std::size_t left_out_ = 0;
};

}  // namespace tabulon::log
