#include "platform/log/background_writer.h"

#include <pthread.h>

#include <system_error>

namespace tabulon::log {

LogWriterGuard::~LogWriterGuard() {
  if (writer_) writer_->stop(std::chrono::milliseconds(100), std::chrono::seconds(1));
}

bool LogWriterGuard::drain(std::chrono::milliseconds bound) const {
  return writer_ ? writer_->drain(bound) : true;
}

wire::Expected<std::shared_ptr<BackgroundWriter>, std::string> BackgroundWriter::start(DailyFile file,
                                                                                       std::size_t capacity) {
  std::shared_ptr<BackgroundWriter> writer(new BackgroundWriter(std::move(file), capacity));
  std::thread thread;
  try {
    // The thread keeps its writer alive until it has stopped, so nothing waits on a join.
    thread = std::thread([self = writer] { self->run(); });
  } catch (const std::system_error& e) {
    return wire::unexpected(std::string("failed to start the log writer thread: ") + e.what());
  }
  pthread_setname_np(thread.native_handle(), "log-writer");
  thread.detach();
  return writer;
}

BackgroundWriter::~BackgroundWriter() = default;

bool BackgroundWriter::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_ || queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(line));
  }
  wake_writer_.notify_one();
  return true;
}

bool BackgroundWriter::drain(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return progress_.wait_for(lock, bound, [this] { return stopped_ || (queue_.empty() && !writing_); });
}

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
    wake_writer_.wait(lock, [this] { return (!paused_ && !queue_.empty()) || (stop_requested_ && queue_.empty()); });
    if (queue_.empty()) break;  // stop requested and every line before it written
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    const bool last = queue_.empty();
    lock.unlock();
    file_.write(line);
    if (last) file_.flush();
    lock.lock();
    writing_ = false;
    progress_.notify_all();
  }
  file_.flush();
  stopped_ = true;
  progress_.notify_all();
}

}  // namespace tabulon::log
