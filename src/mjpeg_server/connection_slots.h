// The server's connection slots: a fixed number of connections may be open at once. A connection
// that waits for a request (it has not sent a whole one yet, since it opened or since its last
// answer) can give its slot up: when every slot is taken, a new connection takes the slot of the
// one that has waited longest, which is closed. Connections busy with a request or a stream keep
// theirs; when all of them are busy, a new connection gets no slot. So idle connections, however
// many a client opens, never keep out a client that asks for something. Thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tabulon::mjpeg_server {

class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
 public:
  class Slot;

  static std::shared_ptr<ConnectionSlots> create(std::size_t slots);

  // A slot for a new connection, or none when every open connection is busy.
  std::unique_ptr<Slot> admit();

 private:
  explicit ConnectionSlots(std::size_t slots) : slots_(slots) {}

  const std::size_t slots_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::list<Slot*> waiting_;  // the longest waiting first
};

// One connection's slot, for as long as the connection lives.
class ConnectionSlots::Slot {
 public:
  explicit Slot(std::shared_ptr<ConnectionSlots> slots) : slots_(std::move(slots)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  Slot(Slot&&) = delete;
  Slot& operator=(Slot&&) = delete;
  ~Slot();

  // From now on the connection waits for a request. Should its slot be taken, `close` is called,
  // once, on the thread of the connection that takes it.
  void awaiting_request(std::function<void()> close);
  // A whole request has arrived. False when the slot was taken meanwhile: the connection closes.
  bool request_arrived();

 private:
  friend class ConnectionSlots;

  std::shared_ptr<ConnectionSlots> slots_;
  bool taken_ = false;
  bool waiting_ = false;
  std::list<Slot*>::iterator place_;
  std::function<void()> close_;
};

}  // namespace tabulon::mjpeg_server
