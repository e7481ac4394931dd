// A SerialLink over bytes in memory, for replaying device traffic without a port (tests,
// benchmarks, fuzzing). Each read hands over the next scripted chunk; writes are recorded.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "orvek/devices/serial_link.h"

namespace orvek::devices {

class MemoryLink final : public SerialLink {
 public:
  // The next read appends `bytes` (an empty chunk is a read that finds silence at once).
  void push_read(std::string bytes) { reads_.push_back(Read{std::move(bytes), std::nullopt}); }
  // The next read fails with `error`.
  void push_read_error(IoError error) { reads_.push_back(Read{{}, std::move(error)}); }
  // Makes every write fail with `error` from now on.
  void fail_writes(IoError error) { write_error_ = std::move(error); }

  // Everything written, in order, one entry per write.
  const std::vector<std::string>& writes() const { return writes_; }
  std::size_t reads_taken() const { return reads_taken_; }
  std::size_t reads_left() const { return reads_.size(); }

  base::Expected<void, IoError> read_until_silence(std::string& buffer) override;
  base::Expected<void, IoError> write_all(std::string_view bytes) override;
  base::Expected<void, IoError> flush() override;

 private:
  struct Read {
    std::string bytes;
    std::optional<IoError> error;
  };
  std::deque<Read> reads_;
  std::vector<std::string> writes_;
  std::optional<IoError> write_error_;
  std::size_t reads_taken_ = 0;
};

}  // namespace orvek::devices
