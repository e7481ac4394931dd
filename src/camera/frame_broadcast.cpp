/*
 * Numbers published images in sequence and keeps the newest in a ring inside one shared core,
 * guarded by a single mutex. A sender appends under the lock; a receiver holds its own next number
 * and compares it with the core's two counters to choose between lag, image, closed and empty.
 * Wakers are one-shot: publishing and closing swap the whole list out under the lock and call it
 * after release, so a waker may itself call into the broadcast.
 */
#include "camera/frame_broadcast.h"

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>

namespace tabulon::camera {
namespace detail {

// A receiver's waker, kept with the receiver's id so that a receiver that goes away takes its
// waker (and whatever the waker holds) with it instead of leaving it until the next image.
struct Reader {
  std::uint64_t receiver;
  Waker waker;
};

struct BroadcastCore {
  std::mutex mutex;
  std::deque<SharedFrame> ring;  // ring.front() has sequence number `oldest`
  std::uint64_t oldest = 0;
  // The number the next image gets. next_sequence - oldest equals ring.size(): after nine images
  // oldest is 1 and the ring holds numbers 1 to 8.
  std::uint64_t next_sequence = 0;
  std::size_t subscribers = 0;
  std::uint64_t next_receiver = 0;
  bool closed = false;
  CameraReadiness readiness;
  std::vector<Reader> readers;

  // Called with the wakers taken out under the lock, once it is released.
  static void wake(std::vector<Reader>& readers) {
    for (Reader& r : readers) r.waker();
  }
};

}  // namespace detail

namespace {

using detail::BroadcastCore;

void close(BroadcastCore& core) {
  std::vector<detail::Reader> readers;
  {
    std::lock_guard lock(core.mutex);
    core.closed = true;
    // A recorded failure survives closing, so subscribers can still read its reason.
    if (core.readiness.kind != CameraReadiness::Kind::Failed) core.readiness.kind = CameraReadiness::Kind::Closed;
    readers.swap(core.readers);
  }
  BroadcastCore::wake(readers);
}

}  // namespace

FrameSender::FrameSender() : core_(std::make_shared<BroadcastCore>()) {
  auto core = core_;
  // A shared_ptr runs its deleter even for a null pointer, so the last copy of this handle closes
  // the broadcast. The deleter's own reference keeps the core alive through close().
  last_copy_closes_ = std::shared_ptr<void>(nullptr, [core](void*) { close(*core); });
}

bool FrameSender::send(SharedFrame jpeg) const {
  std::vector<detail::Reader> readers;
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
  return {core_, core_->next_receiver++, core_->next_sequence};
}

void FrameSender::report_streaming() const {
  std::lock_guard lock(core_->mutex);
  core_->readiness.kind = CameraReadiness::Kind::Streaming;
}

void FrameSender::report_failure(std::string reason) const {
  std::lock_guard lock(core_->mutex);
  core_->readiness = {CameraReadiness::Kind::Failed, std::move(reason)};
}

FrameReceiver::FrameReceiver(std::shared_ptr<BroadcastCore> core, std::uint64_t id, std::uint64_t next)
    : core_(std::move(core)), id_(id), next_(next) {}

FrameReceiver::FrameReceiver(FrameReceiver&& other) noexcept
    : core_(std::move(other.core_)), id_(other.id_), next_(other.next_) {}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    // Takes the old subscription and ends it at the close of this block; does nothing if this
    // receiver was already moved from.
    FrameReceiver gone(std::move(*this));
    core_ = std::move(other.core_);
    id_ = other.id_;
    next_ = other.next_;
  }
  return *this;
}

FrameReceiver::~FrameReceiver() {
  if (!core_) return;
  std::vector<detail::Reader> dropped;  // destroyed after the lock is released
  std::lock_guard lock(core_->mutex);
  --core_->subscribers;
  auto& readers = core_->readers;
  const auto mine = std::partition(readers.begin(), readers.end(),
                                   [&](const detail::Reader& r) { return r.receiver != id_; });
  std::move(mine, readers.end(), std::back_inserter(dropped));
  readers.erase(mine, readers.end());
}

FrameEvent FrameReceiver::try_next() {
  std::lock_guard lock(core_->mutex);
  BroadcastCore& c = *core_;
  // Tested first, so the ring index below cannot go under zero. With next_ 2 and oldest 5, this
  // reports 3 missed and moves next_ to 5, which is ring[0].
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
  // Checked under the same lock that send and close take, so nothing can be published between this
  // test and the registration and leave the waker waiting. A lagging receiver is covered too, as
  // oldest never exceeds next_sequence.
  if (next_ < core_->next_sequence || core_->closed) return false;
  core_->readers.push_back({id_, std::move(waker)});
  return true;
}

FrameEvent FrameReceiver::next_for(std::chrono::milliseconds timeout) {
  // Fixed once, so further rounds of the loop do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
  };
  for (;;) {
    FrameEvent event = try_next();
    if (!std::holds_alternative<FrameEvent::Empty>(event.what)) return event;
    // Shared with the waker, which can stay registered after a time-out and be called when this
    // function has already returned.
    auto signal = std::make_shared<Signal>();
    if (wake_when_ready_to_read([signal] {
          std::lock_guard lock(signal->mutex);
          signal->woken = true;
          signal->cv.notify_all();
        })) {
      std::unique_lock lock(signal->mutex);
      // On time-out one last read picks up an image that arrived at the deadline.
      if (!signal->cv.wait_until(lock, deadline, [&] { return signal->woken; })) return try_next();
    }
  }
}

CameraReadiness FrameReceiver::readiness() const {
  std::lock_guard lock(core_->mutex);
  return core_->readiness;
}

}  // namespace tabulon::camera
