// The log's background writer: a bounded, lossy queue of finished lines in front of one writer
// thread that alone touches the file. Emitting threads never wait: with the queue full, the new
// line is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/expected.h"
#include "platform/log/daily_file.h"
#include "platform/log/failure_report.h"

namespace tabulon::log {

inline constexpr std::size_t kLogQueueCapacity = 128000;

// Where formatted lines go. Callable from any thread.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // False when the line was dropped.
  virtual bool push(std::string line) = 0;
};

class BackgroundWriter;

// Keeps the writer thread running. Releasing it queues a stop behind the pending lines (waiting at
// most 100 ms for room) and waits at most 1 s for the writer to write them and stop.
class LogWriterGuard {
 public:
  explicit LogWriterGuard(std::shared_ptr<BackgroundWriter> writer) : writer_(std::move(writer)) {}
  LogWriterGuard(LogWriterGuard&&) noexcept = default;
  LogWriterGuard& operator=(LogWriterGuard&&) noexcept = default;
  LogWriterGuard(const LogWriterGuard&) = delete;
  LogWriterGuard& operator=(const LogWriterGuard&) = delete;
  ~LogWriterGuard();

  // Waits until every line queued so far is in the file, at most `bound`. False on time-out.
  bool drain(std::chrono::milliseconds bound) const;

 private:
  std::shared_ptr<BackgroundWriter> writer_;
};

class BackgroundWriter : public LineSink, public std::enable_shared_from_this<BackgroundWriter> {
 public:
  // Starts the writer thread over `file`. Fails when the thread cannot be started.
  static base::Expected<std::shared_ptr<BackgroundWriter>, std::string> start(
      DailyFile file, std::size_t capacity = kLogQueueCapacity);

  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter() override;

  // False when the line was dropped: the queue was full or the writer is stopping. Dropped lines
  // are counted, and the count is logged once the queue has drained.
  bool push(std::string line) override;
  bool drain(std::chrono::milliseconds bound);
  // Queues the stop request behind the pending lines and waits for the writer to reach it.
  void stop(std::chrono::milliseconds room_bound, std::chrono::milliseconds finish_bound);

  // Test seam: while paused, the writer takes nothing off the queue.
  void pause_for_tests(bool paused);

 private:
  BackgroundWriter(DailyFile file, std::size_t capacity) : file_(std::move(file)), capacity_(capacity) {}
  void run();
  void write_line(const std::string& line, bool flush_after);
  void report_write_failures(std::size_t count, int code);

  DailyFile file_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::condition_variable progress_;
  std::deque<std::string> queue_;
  bool stop_requested_ = false;
  bool stopped_ = false;
  bool writing_ = false;
  bool paused_ = false;
  std::size_t dropped_ = 0;  // lines refused by the full queue since the last notice
  FailureReport write_failures_;  // failed writes, told on standard error; the writer thread's alone
};

}  // namespace tabulon::log
