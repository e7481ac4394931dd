// The subscriber file logging installs: the filter, then one line formatter whose lines go to a
// sink (the background writer's queue). Filtering and formatting happen on the emitting thread.
#pragma once

#include <memory>

#include "platform/log/background_writer.h"
#include "platform/log/filter.h"
#include "platform/log/log.h"

namespace tabulon::log {

class LineSubscriber : public Subscriber {
 public:
  LineSubscriber(Filter filter, bool colour, std::shared_ptr<LineSink> sink,
                 Clock clock = std::chrono::system_clock::now)
      : filter_(std::move(filter)), colour_(colour), sink_(std::move(sink)), clock_(std::move(clock)) {}

  bool enabled(Level level, std::string_view target) const override { return filter_.enabled(level, target); }
  void write(const Record& record) override;

 private:
  Filter filter_;
  bool colour_;
  std::shared_ptr<LineSink> sink_;
  Clock clock_;
};

}  // namespace tabulon::log
