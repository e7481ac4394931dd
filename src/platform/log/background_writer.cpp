/*
 * Carries log lines from the emitting threads to one detached thread that writes them to the file.
 * They meet in a queue guarded by a mutex: push adds a line and wakes run, which takes one line at
 * a time and writes it with the mutex released. After each line run signals progress, on which
 * drain and stop wait. Once a stop is requested, push refuses new lines and run ends when the
 * queue is empty.
 */
#include "platform/log/background_writer.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/log/log.h"

namespace tabulon::log {
namespace {

constexpr std::string_view kTarget = "tabulon_lib::log";

}  // namespace

LogWriterGuard::~LogWriterGuard() {
  // The pointer is null in a guard that has been moved from, so only the last holder stops the
  // writer.
  if (writer_) writer_->stop(std::chrono::milliseconds(100), std::chrono::seconds(1));
}

bool LogWriterGuard::drain(std::chrono::milliseconds bound) const {
  return writer_ ? writer_->drain(bound) : true;
}

base::Expected<std::shared_ptr<BackgroundWriter>, std::string> BackgroundWriter::start(DailyFile file,
                                                                                       std::size_t capacity) {
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<BackgroundWriter> writer(new BackgroundWriter(std::move(file), capacity));
  std::thread thread;
  try {
    // The thread keeps its writer alive until it has stopped, so nothing waits on a join.
    thread = std::thread([self = writer] { self->run(); });
  } catch (const std::system_error& e) {
    return base::unexpected(std::string("failed to start the log writer thread: ") + e.what());
  }
  // Must come before detach, after which `thread` no longer holds the native handle.
  pthread_setname_np(thread.native_handle(), "log-writer");
  thread.detach();
  return writer;
}

BackgroundWriter::~BackgroundWriter() = default;

bool BackgroundWriter::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return false;
    if (queue_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    queue_.push_back(std::move(line));
  }
  wake_writer_.notify_one();
  return true;
}

bool BackgroundWriter::drain(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: run removes a line before writing it, and `writing_` covers that
  // gap. Lines pushed during the wait prolong it.
  return progress_.wait_for(lock, bound, [this] { return stopped_ || (queue_.empty() && !writing_); });
}

// When no room appears within `room_bound`, no stop is requested and the writer carries on. A call
// after an accepted request returns at once, without waiting for the end.
void BackgroundWriter::stop(std::chrono::milliseconds room_bound, std::chrono::milliseconds finish_bound) {
  std::unique_lock lock(mutex_);
  if (stop_requested_) return;
  // The stop request takes a place in the queue like a line.
  if (!progress_.wait_for(lock, room_bound, [this] { return queue_.size() < capacity_; })) return;
  stop_requested_ = true;
  wake_writer_.notify_one();
  progress_.wait_for(lock, finish_bound, [this] { return stopped_; });
}

void BackgroundWriter::pause_for_tests(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  wake_writer_.notify_one();
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A pause holds lines back, and a stop counts only with the queue empty, so pending lines are
    // still written first.
    wake_writer_.wait(lock, [this] { return (!paused_ && !queue_.empty()) || (stop_requested_ && queue_.empty()); });
    if (queue_.empty()) break;  // stop requested and every line before it written
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Flushing waits for the line that empties the queue: with three lines queued and none added,
    // only the third is flushed.
    const bool last = queue_.empty();
    // Read and reset under the lock, so drops counted during the write go into the next notice.
    const std::size_t dropped = last ? std::exchange(dropped_, 0) : 0;
    // Emitters can push during slow file work, and the notice below can itself reach push, which
    // takes this mutex.
    lock.unlock();
    write_line(line, last);
    // Through the log itself, so the notice is filtered and formatted like every other line; when
    // the queue is full again, it is one more dropped line.
    if (dropped > 0) {
      log::warn(kTarget, "log lines were dropped because the log queue was full",
                {{"dropped", std::to_string(dropped)}});
    }
    lock.lock();
    writing_ = false;
    // Waiters in drain and stop test different conditions, so all must wake.
    progress_.notify_all();
  }
  if (!file_.flush()) report_write_failures(write_failures_.failed(std::chrono::steady_clock::now()), errno);
  // Failures counted but not yet told are reported before the thread ends; code 0 selects the
  // message without an error text.
  if (const std::size_t pending = write_failures_.take_pending(); pending > 0) report_write_failures(pending, 0);
  stopped_ = true;
  progress_.notify_all();
}

void BackgroundWriter::write_line(const std::string& line, bool flush_after) {
  const bool written = file_.write(line) && (!flush_after || file_.flush());
  if (written) return;
  // Saved at once, since later calls may change errno. A failed write skips the flush, so the code
  // belongs to the call that failed.
  const int code = errno;
  if (const std::size_t due = write_failures_.failed(std::chrono::steady_clock::now()); due > 0) {
    report_write_failures(due, code);
  }
}

// Uses standard error because the log file is the very thing that failed.
void BackgroundWriter::report_write_failures(std::size_t count, int code) {
  if (count == 0) return;
  const std::string path = file_.current_path().string();
  if (code != 0) {
    std::fprintf(stderr, "log writer: %zu write(s) to %s failed: %s\n", count, path.c_str(), std::strerror(code));
  } else {
    std::fprintf(stderr, "log writer: %zu write(s) to %s failed\n", count, path.c_str());
  }
}

}  // namespace tabulon::log
