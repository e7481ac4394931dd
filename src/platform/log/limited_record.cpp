/*
 * Passes records through a repeat limit and emits those it admits. The limit only counts; the
 * warnings that tell its counts are written here, whichever call obtained them.
 */
#include "platform/log/limited_record.h"

#include <utility>

namespace tabulon::log {

LimitedRecord::LimitedRecord(Level level, std::string_view target, std::string_view message,
                             RepeatLimit::Settings settings, Clock clock)
    : level_(level), target_(target), message_(message), clock_(std::move(clock)), limit_(settings) {}

void LimitedRecord::record(const Fields& fields, std::string_view detail) {
  const RepeatLimit::Verdict verdict = limit_.admit(clock_());
  // Told before the new record, and even if that one is not written itself, because the limit has
  // already cleared the count.
  if (verdict.ended_left_out > 0) tell(verdict.ended_left_out);
  if (!verdict.write) return;
  if (detail.empty()) return emit(level_, target_, message_, fields);
  std::string message = message_;
  message += ' ';
  message += detail;
  emit(level_, target_, message, fields);
}

void LimitedRecord::tell_ended() {
  if (const std::size_t left_out = limit_.take_ended(clock_()); left_out > 0) tell(left_out);
}

void LimitedRecord::tell_all() {
  if (const std::size_t left_out = limit_.take_left_out(); left_out > 0) tell(left_out);
}

void LimitedRecord::tell(std::size_t left_out) const {
  // Whole seconds, rounded down: an interval of 1500 ms is told as 1.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_.settings().interval).count();
  warn(target_, message_ + " records left out of the log",
       {{"left_out", std::to_string(left_out)}, {"interval_s", std::to_string(seconds)}});
}

}  // namespace tabulon::log
