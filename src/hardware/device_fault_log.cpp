#include "hardware/device_fault_log.h"

#include <string>

#include "base/excerpt.h"
#include "platform/log/log.h"

namespace tabulon::hardware {
namespace {

struct FaultRecord {
  log::Level level;
  std::string_view name;
};

FaultRecord record_of(DeviceFault fault) {
  switch (fault) {
    case DeviceFault::Unrecognized: return {log::Level::Warn, "hardware_thread_read_unrecognized"};
    case DeviceFault::ParseError: return {log::Level::Warn, "hardware_thread_read_parse_error"};
    case DeviceFault::NotUtf8: return {log::Level::Warn, "hardware_thread_read_utf8error"};
    case DeviceFault::IoError: return {log::Level::Error, "hardware_thread_read_ioerror"};
  }
  return {log::Level::Warn, "hardware_thread_read_unrecognized"};
}

constexpr std::array kFaults = {DeviceFault::Unrecognized, DeviceFault::ParseError, DeviceFault::NotUtf8,
                                DeviceFault::IoError};

std::size_t index_of(DeviceFault fault) { return static_cast<std::size_t>(fault); }

}  // namespace

DeviceFaultLog::DeviceFaultLog(log::RepeatLimit::Settings settings, Clock clock)
    : clock_(std::move(clock)),
      limits_{log::RepeatLimit(settings), log::RepeatLimit(settings), log::RepeatLimit(settings),
              log::RepeatLimit(settings)} {}

void DeviceFaultLog::record(DeviceFault fault, std::string_view detail) {
  const log::RepeatLimit::Verdict verdict = limits_[index_of(fault)].admit(clock_());
  if (verdict.ended_left_out > 0) tell(fault, verdict.ended_left_out);
  if (!verdict.write) return;
  const FaultRecord record = record_of(fault);
  if (detail.empty()) return log::emit(record.level, kHardwareTarget, record.name);
  std::string message(record.name);
  message += ' ';
  message += base::excerpt(detail);
  log::emit(record.level, kHardwareTarget, message);
}

void DeviceFaultLog::tell_ended() {
  const auto now = clock_();
  for (DeviceFault fault : kFaults) {
    if (const std::size_t left_out = limits_[index_of(fault)].take_ended(now); left_out > 0) tell(fault, left_out);
  }
}

void DeviceFaultLog::tell_all() {
  for (DeviceFault fault : kFaults) {
    if (const std::size_t left_out = limits_[index_of(fault)].take_left_out(); left_out > 0) tell(fault, left_out);
  }
}

void DeviceFaultLog::tell(DeviceFault fault, std::size_t left_out) const {
  const auto& limit = limits_[index_of(fault)];
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit.settings().interval).count();
  log::warn(kHardwareTarget, std::string(record_of(fault).name) + " records left out of the log",
            {{"left_out", std::to_string(left_out)}, {"interval_s", std::to_string(seconds)}});
}

}  // namespace tabulon::hardware
