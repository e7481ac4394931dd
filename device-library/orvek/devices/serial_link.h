// The byte link to a device: the three operations the library needs of an open serial port.
// One owner at a time; an implementation is not safe for concurrent use.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "orvek/devices/errors.h"

namespace orvek::devices {

// A read ends after this long without a byte.
inline constexpr std::chrono::milliseconds kReadSilence{10};
// …or after this long in all, so a device that streams without pauses cannot hold its caller.
inline constexpr std::chrono::milliseconds kMaxReadDuration{50};
// …or when the receive buffer holds this many bytes; the rest waits in the operating system.
inline constexpr std::size_t kReceiveBufferCap = 8192;
// A line longer than this (without its terminator) is dropped and reported.
inline constexpr std::size_t kMaxLineLength = 1024;

class SerialLink {
 public:
  virtual ~SerialLink() = default;

  // Appends what arrives to `buffer` until kReadSilence passes without a byte, kMaxReadDuration
  // has passed, or the buffer holds kReceiveBufferCap bytes. Success means the read ended that way;
  // an error means the port failed (bytes read before it stay in `buffer`).
  virtual base::Expected<void, IoError> read_until_silence(std::string& buffer) = 0;
  // Sends all of `bytes`.
  virtual base::Expected<void, IoError> write_all(std::string_view bytes) = 0;
  // Waits until the written bytes have left.
  virtual base::Expected<void, IoError> flush() = 0;
};

}  // namespace orvek::devices
