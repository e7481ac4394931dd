// The log records of one target as lines, "message name=value …" (after the level's name when the
// lines keep it), for tests that read what was logged. The log takes one subscriber a process, so
// a test program installs one of these, the first time it asks for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/log/log.h"

namespace tabulon::testing {

class LogLines : public log::Subscriber {
 public:
  struct Filter {
    std::string target;
    std::optional<log::Level> only_level;  // every level when empty
    bool with_level = false;               // lines start with the level's name
  };

  // The program's lines, made with `filter` on the first call (later calls' filters are ignored).
  static LogLines& installed(Filter filter) {
    static const std::shared_ptr<LogLines> lines = [&] {
      auto made = std::make_shared<LogLines>(std::move(filter));
      EXPECT_TRUE(log::install_subscriber(made));
      return made;
    }();
    return *lines;
  }

  explicit LogLines(Filter filter) : filter_(std::move(filter)) {}

  bool enabled(log::Level level, std::string_view target) const override {
    return target == filter_.target && (!filter_.only_level || level == *filter_.only_level);
  }
  void write(const log::Record& record) override {
    std::string line = filter_.with_level ? std::string(log::level_name(record.level)) + " " : std::string();
    line += record.message;
    for (const log::Field& field : *record.fields) line += " " + field.name + "=" + field.value;
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // The lines since the last take.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  const Filter filter_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tabulon::testing
