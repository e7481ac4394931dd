/*
 * Plays back a queue of scripted reads and records writes, so that callers of a serial link run
 * without a port; a read takes from the front of the queue, and an empty queue reads as silence.
 */
#include "orvek/devices/memory_link.h"

#include <algorithm>

namespace orvek::devices {

base::Expected<void, IoError> MemoryLink::read_until_silence(std::string& buffer) {
  ++reads_taken_;
  if (reads_.empty()) return {};
  Read next = std::move(reads_.front());
  reads_.pop_front();
  if (next.error) return base::unexpected(std::move(*next.error));
  // The same cap as a real port: what does not fit waits for the next read.
  const std::size_t room = kReceiveBufferCap > buffer.size() ? kReceiveBufferCap - buffer.size() : 0;
  const std::size_t taken = std::min(room, next.bytes.size());
  buffer.append(next.bytes, 0, taken);
  // The remainder returns to the front, ahead of later chunks, so byte order holds.
  if (taken < next.bytes.size()) reads_.push_front(Read{next.bytes.substr(taken), std::nullopt});
  return {};
}

base::Expected<void, IoError> MemoryLink::write_all(std::string_view bytes) {
  // The error is copied, not moved, so later writes and flushes fail too.
  if (write_error_) return base::unexpected(*write_error_);
  writes_.emplace_back(bytes);
  return {};
}

base::Expected<void, IoError> MemoryLink::flush() {
  if (write_error_) return base::unexpected(*write_error_);
  return {};
}

}  // namespace orvek::devices
