#include "camera/frame_broadcast.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tabulon::camera {
namespace detail {

struct BroadcastCore {
  std::mutex mutex;
  std::deque<SharedFrame> ring;  // ring.front() has sequence number `oldest`
  std::uint64_t oldest = 0;
  std::uint64_t next_sequence = 0;
  std::size_t subscribers = 0;
  bool closed = false;
  CameraReadiness readiness;
  std::vector<Waker> readers;
  std::vector<Waker> settled_waiters;

  // Takes the wakers to call once the lock is released.
  static void wake(std::vector<Waker>& wakers) {
    for (Waker& w : wakers) w();
  }
};

}  // namespace detail

namespace {

using detail::BroadcastCore;

void close(BroadcastCore& core) {
  std::vector<Waker> readers, settled;
  {
    std::lock_guard lock(core.mutex);
    core.closed = true;
    if (core.readiness.kind == CameraReadiness::Kind::Opening) core.readiness.kind = CameraReadiness::Kind::Closed;
    readers.swap(core.readers);
    settled.swap(core.settled_waiters);
  }
  BroadcastCore::wake(readers);
  BroadcastCore::wake(settled);
}

}  // namespace

FrameSender::FrameSender() : core_(std::make_shared<BroadcastCore>()) {
  auto core = core_;
  last_copy_closes_ = std::shared_ptr<void>(nullptr, [core](void*) { close(*core); });
}

bool FrameSender::send(SharedFrame jpeg) const {
  std::vector<Waker> readers;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->subscribers == 0) return false;
    core_->ring.push_back(std::move(jpeg));
    ++core_->next_sequence;
    if (core_->ring.size() > kBroadcastCapacity) {
      core_->ring.pop_front();
      ++core_->oldest;
    }
    readers.swap(core_->readers);
  }
  BroadcastCore::wake(readers);
  return true;
}

std::size_t FrameSender::subscriber_count() const {
  std::lock_guard lock(core_->mutex);
  return core_->subscribers;
}

FrameReceiver FrameSender::subscribe() const {
  std::lock_guard lock(core_->mutex);
  ++core_->subscribers;
  return {core_, core_->next_sequence};
}

void FrameSender::report_streaming() const {
  std::vector<Waker> settled;
  {
    std::lock_guard lock(core_->mutex);
    core_->readiness.kind = CameraReadiness::Kind::Streaming;
    settled.swap(core_->settled_waiters);
  }
  BroadcastCore::wake(settled);
}

void FrameSender::report_failure(std::string reason) const {
  std::vector<Waker> settled;
  {
    std::lock_guard lock(core_->mutex);
    core_->readiness = {CameraReadiness::Kind::Failed, std::move(reason)};
    settled.swap(core_->settled_waiters);
  }
  BroadcastCore::wake(settled);
}

FrameReceiver::FrameReceiver(std::shared_ptr<BroadcastCore> core, std::uint64_t next)
    : core_(std::move(core)), next_(next) {}

FrameReceiver::FrameReceiver(FrameReceiver&& other) noexcept
    : core_(std::move(other.core_)), next_(other.next_) {}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    FrameReceiver gone(std::move(*this));
    core_ = std::move(other.core_);
    next_ = other.next_;
  }
  return *this;
}

FrameReceiver::~FrameReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  --core_->subscribers;
}

FrameEvent FrameReceiver::try_next() {
  std::lock_guard lock(core_->mutex);
  BroadcastCore& c = *core_;
  if (next_ < c.oldest) {
    const std::uint64_t missed = c.oldest - next_;
    next_ = c.oldest;
    return {FrameEvent::Lagged{missed}};
  }
  if (next_ < c.next_sequence) {
    SharedFrame frame = c.ring[next_ - c.oldest];
    ++next_;
    return {FrameEvent::Frame{std::move(frame)}};
  }
  if (c.closed) return {FrameEvent::Closed{}};
  return {FrameEvent::Empty{}};
}

bool FrameReceiver::wake_when_ready_to_read(Waker waker) {
  std::lock_guard lock(core_->mutex);
  if (next_ < core_->next_sequence || core_->closed) return false;
  core_->readers.push_back(std::move(waker));
  return true;
}

FrameEvent FrameReceiver::next_for(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
  };
  for (;;) {
    FrameEvent event = try_next();
    if (!std::holds_alternative<FrameEvent::Empty>(event.what)) return event;
    auto signal = std::make_shared<Signal>();
    if (wake_when_ready_to_read([signal] {
          std::lock_guard lock(signal->mutex);
          signal->woken = true;
          signal->cv.notify_all();
        })) {
      std::unique_lock lock(signal->mutex);
      if (!signal->cv.wait_until(lock, deadline, [&] { return signal->woken; })) return try_next();
    }
  }
}

CameraReadiness FrameReceiver::readiness() const {
  std::lock_guard lock(core_->mutex);
  return core_->readiness;
}

bool FrameReceiver::wake_when_settled(Waker waker) {
  std::lock_guard lock(core_->mutex);
  if (core_->readiness.kind != CameraReadiness::Kind::Opening) return false;
  core_->settled_waiters.push_back(std::move(waker));
  return true;
}

}  // namespace tabulon::camera
