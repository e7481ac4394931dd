/*
 * Each kind of fault has its own limited record, so a flood of one kind does not use up the limit
 * of another. The fault's numeric value selects the record for every call.
 */
#include "hardware/device_fault_log.h"

#include "base/excerpt.h"

namespace tabulon::hardware {
namespace {

// Both tell methods walk this list, so a kind missing here would never be told.
constexpr std::array kFaults = {DeviceFault::Unrecognized, DeviceFault::ParseError, DeviceFault::NotUtf8,
                                DeviceFault::IoError};

// Relies on the enumerators counting from 0 in the same order in which the constructor fills
// records_.
std::size_t index_of(DeviceFault fault) { return static_cast<std::size_t>(fault); }

log::LimitedRecord record_of(DeviceFault fault, log::RepeatLimit::Settings settings,
                             const DeviceFaultLog::Clock& clock) {
  // Only an I/O error is logged at Error level; the other kinds are warnings.
  switch (fault) {
    case DeviceFault::Unrecognized:
      return {log::Level::Warn, kHardwareTarget, "hardware_thread_read_unrecognized", settings, clock};
    case DeviceFault::ParseError:
      return {log::Level::Warn, kHardwareTarget, "hardware_thread_read_parse_error", settings, clock};
    case DeviceFault::NotUtf8:
      return {log::Level::Warn, kHardwareTarget, "hardware_thread_read_utf8error", settings, clock};
    case DeviceFault::IoError:
      return {log::Level::Error, kHardwareTarget, "hardware_thread_read_ioerror", settings, clock};
  }
  // Reached only for a value outside the four cases, which is then treated as Unrecognized.
  return {log::Level::Warn, kHardwareTarget, "hardware_thread_read_unrecognized", settings, clock};
}

}  // namespace

DeviceFaultLog::DeviceFaultLog(log::RepeatLimit::Settings settings, const Clock& clock)
    : records_{record_of(DeviceFault::Unrecognized, settings, clock), record_of(DeviceFault::ParseError, settings, clock),
               record_of(DeviceFault::NotUtf8, settings, clock), record_of(DeviceFault::IoError, settings, clock)} {}

void DeviceFaultLog::record(DeviceFault fault, std::string_view detail) {
  // An empty detail is passed on as an empty string, without going through excerpt.
  records_[index_of(fault)].record({}, detail.empty() ? std::string() : base::excerpt(detail));
}

void DeviceFaultLog::tell_ended() {
  for (DeviceFault fault : kFaults) records_[index_of(fault)].tell_ended();
}

void DeviceFaultLog::tell_all() {
  for (DeviceFault fault : kFaults) records_[index_of(fault)].tell_all();
}

}  // namespace tabulon::hardware
