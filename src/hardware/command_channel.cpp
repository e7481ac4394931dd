/*
 * Both ends share one state object, which lives until the last of them lets go of it. The queue
 * and the two alive flags are read and changed only under its mutex, and each end clears its own
 * flag when it is destroyed or assigned over.
 */
#include "hardware/command_channel.h"

namespace tabulon::hardware {

CommandSender& CommandSender::operator=(CommandSender&& other) noexcept {
  if (this != &other) {
    // Without this, the old channel's receiver would go on seeing a live sender.
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

CommandSender::~CommandSender() { close(); }

void CommandSender::close() {
  // A moved-from end has no state and must not mark the channel closed.
  if (!state_) return;
  const std::lock_guard lock(state_->mutex);
  // No wake-up is needed, since the receiver never waits.
  state_->sender_alive = false;
}

SendResult CommandSender::send(HardwareCommand command) const {
  if (!state_) return base::unexpected(std::move(command));
  std::unique_lock lock(state_->mutex);
  state_->room_freed.wait(lock, [&] { return !state_->receiver_alive || state_->queue.size() < state_->capacity; });
  // Tested before queueing because a closed receiver also empties the queue, which would look like
  // room.
  if (!state_->receiver_alive) return base::unexpected(std::move(command));
  state_->queue.push_back(std::move(command));
  return {};
}

CommandReceiver& CommandReceiver::operator=(CommandReceiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

CommandReceiver::~CommandReceiver() { close(); }

void CommandReceiver::close() {
  if (!state_) return;
  {
    const std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  // A sender waiting for room learns that none will come.
  state_->room_freed.notify_all();
}

CommandReceiver::Taken CommandReceiver::try_receive() const {
  if (!state_) return Closed{};
  HardwareCommand taken;
  {
    const std::lock_guard lock(state_->mutex);
    // The queue is looked at before the flag, so requests left by a departed sender are still
    // delivered.
    if (state_->queue.empty()) {
      if (state_->sender_alive) return Empty{};
      return Closed{};
    }
    taken = std::move(state_->queue.front());
    state_->queue.pop_front();
  }
  // One slot was freed, so one wake-up is enough; it comes after unlocking so the woken sender can
  // take the mutex.
  state_->room_freed.notify_one();
  return taken;
}

std::pair<CommandSender, CommandReceiver> command_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState>(capacity);
  return {CommandSender(state), CommandReceiver(state)};
}

}  // namespace tabulon::hardware
