// The hardware task's log records of device faults. A device at the wrong speed or protocol, or a
// noisy line, can send faulty lines without end, so each kind of fault is limited on its own: the
// first records of an interval are written as they come, the rest are only counted, and one
// warning tells the count once the interval has ended. That warning is written when the next record
// of the kind comes, or at the first tell_ended after the interval's end (the task calls it every
// turn, so a flood that stops is still told), or by tell_all when the task ends.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/log/limited_record.h"
#include "platform/log/repeat_limit.h"

namespace tabulon::hardware {

inline constexpr std::string_view kHardwareTarget = "tabulon_lib::hardware";

enum class DeviceFault { Unrecognized, ParseError, NotUtf8, IoError };

class DeviceFaultLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit DeviceFaultLog(log::RepeatLimit::Settings settings, const Clock& clock = std::chrono::steady_clock::now);

  // The fault's record (its name, then a blank and `detail` when there is one, cut as
  // base::excerpt cuts it: a device's line may be as long as the line reader takes), or its count.
  void record(DeviceFault fault, std::string_view detail = {});
  // Tells the count of every interval that has ended.
  void tell_ended();
  // Tells every count still held, ended or not.
  void tell_all();

 private:
  std::array<log::LimitedRecord, 4> records_;
};

}  // namespace tabulon::hardware
