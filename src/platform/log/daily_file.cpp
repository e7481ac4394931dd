/*
 * Writes log lines to a file per UTC day. The factory opens the first file and sets the rollover
 * time. From then on each write compares the clock with that time and, once it is reached, opens
 * the new day's file before writing. The handle, its name and the rollover time describe one open
 * file.
 */
#include "platform/log/daily_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

namespace tabulon::log {
namespace {

std::tm utc_of(std::chrono::system_clock::time_point when) {
  // Floor rounds towards the past, so half a second before the epoch becomes -1 s, 23:59:59 of the
  // previous day, not 0.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(when));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return utc;
}

}  // namespace

std::string DailyFile::file_name(std::string_view prefix, std::chrono::system_clock::time_point when) {
  const std::tm utc = utc_of(when);
  char date[48];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return std::string(prefix) + "." + date;
}

std::chrono::system_clock::time_point DailyFile::next_midnight(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  // An instant exactly at midnight yields the following midnight, so the result is always later
  // than the input.
  return time_point_cast<system_clock::duration>(day + days(1));
}

base::Expected<DailyFile, std::string> DailyFile::open(std::filesystem::path folder, std::string prefix,
                                                       Clock clock) {
  DailyFile file(std::move(folder), std::move(prefix), std::move(clock));
  const auto now = file.clock_();
  auto handle = file.open_for(now);
  if (!handle) return base::unexpected(std::move(handle).error());
  file.file_ = std::move(*handle);
  // Name and rollover come from the same clock reading as the handle, so they agree even when
  // midnight passes during opening.
  file.current_name_ = file_name(file.prefix_, now);
  file.next_rollover_ = next_midnight(now);
  return file;
}

base::Expected<base::UniqueFile, std::string> DailyFile::open_for(std::chrono::system_clock::time_point when) {
  const std::filesystem::path path = folder_ / file_name(prefix_, when);
  if (base::UniqueFile f{std::fopen(path.c_str(), "ae")}) return f;
  std::error_code ec;
  // The error code is ignored because the second fopen fails as well and its errno is reported.
  std::filesystem::create_directories(folder_, ec);
  if (base::UniqueFile f{std::fopen(path.c_str(), "ae")}) return f;
  // Saved first, since building the text may change errno.
  const int code = errno;
  return base::unexpected("failed to open log file " + path.string() + ": " + std::strerror(code) +
                          " (os error " + std::to_string(code) + ")");
}

bool DailyFile::write(std::string_view line) {
  const auto now = clock_();
  if (now >= next_rollover_) {
    auto handle = open_for(now);
    if (handle) {
      file_ = std::move(*handle);
      current_name_ = file_name(prefix_, now);
    } else {
      std::fprintf(stderr, "log rollover failed: %s\n", handle.error().c_str());
    }
    // Moved on even after a failed rollover: otherwise every later line would retry and print to
    // standard error. The next attempt comes a day later.
    next_rollover_ = next_midnight(now);
  }
  if (!file_) return false;
  return std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size();
}

bool DailyFile::flush() { return !file_ || std::fflush(file_.get()) == 0; }

}  // namespace tabulon::log
