/*
 * Counts open connections and moves slots from waiting ones to new ones. The one mutex in
 * ConnectionSlots also guards the flags, list position and close function of its Slots, so they
 * change together with the list.
 */
#include "mjpeg_server/connection_slots.h"

namespace tabulon::mjpeg_server {

std::shared_ptr<ConnectionSlots> ConnectionSlots::create(std::size_t slots) {
  return std::shared_ptr<ConnectionSlots>(new ConnectionSlots(slots));
}

std::unique_ptr<ConnectionSlots::Slot> ConnectionSlots::admit() {
  std::function<void()> close_longest_waiting;
  {
    std::lock_guard lock(mutex_);
    if (open_ < slots_) {
      ++open_;
    } else if (waiting_.empty()) {
      return nullptr;
    } else {
      // The slot passes from the longest waiting connection to the new one; the count stays.
      Slot* longest = waiting_.front();
      waiting_.pop_front();
      longest->waiting_ = false;
      longest->taken_ = true;
      close_longest_waiting = std::move(longest->close_);
    }
  }
  // Called with the mutex released, so a close function that comes back to these slots does not
  // deadlock.
  if (close_longest_waiting) close_longest_waiting();
  return std::make_unique<Slot>(shared_from_this());
}

ConnectionSlots::Slot::~Slot() {
  std::lock_guard lock(slots_->mutex_);
  if (waiting_) slots_->waiting_.erase(place_);
  // A taken slot is already counted for its new owner, so only an untaken one lowers the count.
  if (!taken_) --slots_->open_;
}

void ConnectionSlots::Slot::awaiting_request(std::function<void()> close) {
  std::lock_guard lock(slots_->mutex_);
  if (taken_ || waiting_) return;
  close_ = std::move(close);
  place_ = slots_->waiting_.insert(slots_->waiting_.end(), this);
  waiting_ = true;
}

bool ConnectionSlots::Slot::request_arrived() {
  // Declared before the lock, so the old close function is destroyed after the mutex is released.
  std::function<void()> unused;
  std::lock_guard lock(slots_->mutex_);
  if (taken_) return false;
  if (waiting_) slots_->waiting_.erase(place_);
  waiting_ = false;
  unused = std::move(close_);
  return true;
}

}  // namespace tabulon::mjpeg_server
