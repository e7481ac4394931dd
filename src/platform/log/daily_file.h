// A log file that rolls over on UTC calendar days: "<prefix>.<YYYY-MM-DD>" in one folder, opened
// for appending (created when missing), never pruned. Not thread-safe: the writer thread owns it.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/unique_handles.h"

namespace tabulon::log {

using Clock = std::function<std::chrono::system_clock::time_point()>;

class DailyFile {
 public:
  // Opens today's file; when that fails, creates the folder with its parents and tries once more.
  static base::Expected<DailyFile, std::string> open(std::filesystem::path folder, std::string prefix,
                                                     Clock clock = std::chrono::system_clock::now);

  // Rolls over first when the clock has reached the next 00:00 UTC, then writes the line whole.
  // A failed rollover keeps the old file and says so on standard error. False when the line did
  // not reach the file (no file, or the write failed); errno tells why.
  bool write(std::string_view line);
  // False when buffered lines could not be written out.
  bool flush();

  std::filesystem::path current_path() const { return folder_ / current_name_; }

  // "app.log.2026-12-14" for any instant of that UTC day.
  static std::string file_name(std::string_view prefix, std::chrono::system_clock::time_point when);
  // The first 00:00 UTC after `when`.
  static std::chrono::system_clock::time_point next_midnight(std::chrono::system_clock::time_point when);

 private:
  DailyFile(std::filesystem::path folder, std::string prefix, Clock clock)
      : folder_(std::move(folder)), prefix_(std::move(prefix)), clock_(std::move(clock)) {}
  base::Expected<base::UniqueFile, std::string> open_for(std::chrono::system_clock::time_point when);

  std::filesystem::path folder_;
  std::string prefix_;
  Clock clock_;
  base::UniqueFile file_;
  std::string current_name_;
  std::chrono::system_clock::time_point next_rollover_{};
};

}  // namespace tabulon::log
