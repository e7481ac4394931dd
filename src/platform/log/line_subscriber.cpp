/*
 * Formats the records that pass the filter and hands each line to the sink.
 */
#include "platform/log/line_subscriber.h"

#include "platform/log/line_format.h"

namespace tabulon::log {

void LineSubscriber::write(const Record& record) {
  if (!filter_.enabled(record.level, record.target)) return;
  sink_->push(format_line(record, clock_(), colour_));
}

}  // namespace tabulon::log
