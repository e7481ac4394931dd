// One kind of log record that whatever is outside the program can make repeat without end (a page
// posting messages it may not, a device sending lines nobody reads): the first records of an
// interval are written as they come and the rest only counted, and one warning tells the count
// ("<message> records left out of the log left_out=N interval_s=S") before the next record of the
// kind that comes after the interval, or when the owner asks. Not thread-safe: one owner uses it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/log/log.h"
#include "platform/log/repeat_limit.h"

namespace tabulon::log {

class LimitedRecord {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  LimitedRecord(Level level, std::string_view target, std::string_view message, RepeatLimit::Settings settings,
                Clock clock = std::chrono::steady_clock::now);

  // The record with these fields, or its count; a `detail` that is not empty follows the message
  // after a blank.
  void record(const Fields& fields = {}, std::string_view detail = {});
  // Tells the count of an interval that has ended, if it left anything out.
  void tell_ended();
  // Tells what is still held, ended or not (the owner is ending).
  void tell_all();

 private:
  void tell(std::size_t left_out) const;

  Level level_;
  std::string target_;
  std::string message_;
  Clock clock_;
  RepeatLimit limit_;
};

}  // namespace tabulon::log
