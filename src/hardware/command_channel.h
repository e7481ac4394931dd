// The hardware command channel: bounded, first in first out, one sender, one receiver (the hardware
// task). A send waits while the channel is full and fails, handing the request back, once the
// receiver has gone; the receiver sees the channel closed only after the sender has gone and every
// queued request was taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

#include "base/expected.h"
#include "hardware/hardware_command.h"

namespace tabulon::hardware {

inline constexpr std::size_t kCommandChannelCapacity = 16;

namespace detail {
struct ChannelState {
  explicit ChannelState(std::size_t room) : capacity(room) {}
  std::mutex mutex;
  std::condition_variable room_freed;
  std::deque<HardwareCommand> queue;
  std::size_t capacity;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

// A failed send: the receiver has gone; the request comes back unsent.
using SendResult = base::Expected<void, HardwareCommand>;

class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
  CommandSender(CommandSender&&) noexcept = default;
  CommandSender& operator=(CommandSender&& other) noexcept;
  CommandSender(const CommandSender&) = delete;
  CommandSender& operator=(const CommandSender&) = delete;
  ~CommandSender();

  // Waits for room, then queues the request.
  SendResult send(HardwareCommand command) const;

 private:
  void close();
  std::shared_ptr<detail::ChannelState> state_;
};

class CommandReceiver {
 public:
  explicit CommandReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&& other) noexcept;
  CommandReceiver(const CommandReceiver&) = delete;
  CommandReceiver& operator=(const CommandReceiver&) = delete;
  ~CommandReceiver();

  struct Empty {};
  struct Closed {};
  using Taken = std::variant<HardwareCommand, Empty, Closed>;

  // Never waits: the oldest request, Empty while the sender lives, Closed once it has gone and the
  // queue is drained.
  Taken try_receive() const;

 private:
  void close();
  std::shared_ptr<detail::ChannelState> state_;
};

std::pair<CommandSender, CommandReceiver> command_channel(std::size_t capacity = kCommandChannelCapacity);

}  // namespace tabulon::hardware
