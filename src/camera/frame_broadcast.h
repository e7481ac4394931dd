// One camera's frame broadcast: a ring of the 8 most recent JPEG images, each one shared immutable
// buffer read by every subscriber. A subscriber sees only images published after it subscribed;
// one that falls more than 8 behind is told how many it missed and goes on from the oldest image
// still held. Publishing with nobody subscribed drops the image. The broadcast closes when the
// last FrameSender copy is gone; subscribers then read what is still held for them, then Closed.
// It also carries why the camera stopped, so a stream that ends before its first image can answer
// with the reason instead of an empty stream. Every operation is safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tabulon::camera {

using SharedFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::size_t kBroadcastCapacity = 8;

namespace detail {
struct BroadcastCore;
}

// What a subscriber reads next.
struct FrameEvent {
  struct Frame {
    SharedFrame jpeg;
  };
  struct Lagged {
    std::uint64_t missed;
  };
  struct Closed {};
  struct Empty {};  // nothing new yet
  std::variant<Frame, Lagged, Closed, Empty> what;
};

// The camera's state as far as its subscribers care.
struct CameraReadiness {
  enum class Kind { Opening, Streaming, Failed, Closed } kind = Kind::Opening;
  std::string failure;  // for Failed: why the camera could not be opened or delivers no image
};

// Called once when something a waiter waits for may have changed; must not block.
using Waker = std::function<void()>;

class FrameReceiver;

// The sending end. Copies share the broadcast; it closes when the last copy is destroyed.
class FrameSender {
 public:
  FrameSender();  // a new broadcast

  // Publishes one image; false (and dropped) when nobody is subscribed.
  bool send(SharedFrame jpeg) const;
  std::size_t subscriber_count() const;
  FrameReceiver subscribe() const;

  // The camera is open / could not be opened or has stopped delivering images.
  void report_streaming() const;
  void report_failure(std::string reason) const;

  // Whether two senders belong to the same broadcast.
  bool same_broadcast(const FrameSender& other) const { return core_ == other.core_; }

 private:
  std::shared_ptr<detail::BroadcastCore> core_;
  std::shared_ptr<void> last_copy_closes_;
};

// One subscription. Movable, not copyable; destroying it unsubscribes.
class FrameReceiver {
 public:
  FrameReceiver(FrameReceiver&&) noexcept;
  FrameReceiver& operator=(FrameReceiver&&) noexcept;
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;
  ~FrameReceiver();

  FrameEvent try_next();
  // Registers `waker` unless try_next would already give something other than Empty; returns
  // whether it was registered (false: call try_next again now). The waker is called once, on the
  // publishing thread, or dropped uncalled when this receiver is destroyed first.
  bool wake_when_ready_to_read(Waker waker);
  // Waits up to `timeout` for something other than Empty (which is returned on time-out).
  FrameEvent next_for(std::chrono::milliseconds timeout);

  CameraReadiness readiness() const;

 private:
  friend class FrameSender;
  FrameReceiver(std::shared_ptr<detail::BroadcastCore> core, std::uint64_t id, std::uint64_t next);
  std::shared_ptr<detail::BroadcastCore> core_;
  std::uint64_t id_ = 0;  // tells its waker from the others'
  std::uint64_t next_ = 0;
};

}  // namespace tabulon::camera
