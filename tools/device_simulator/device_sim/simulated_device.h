// A device on a pseudo-terminal: the program opens path() like a serial port and talks to one of
// the protocols of protocols.h. The device answers only while the port is set to its speed (a
// pseudo-terminal keeps the speed in its settings), streams position lines at a chosen rate,
// records every byte the program writes with its time, and injects faults: arbitrary bytes,
// silence, ignored commands and unplugging.
//
// All members are safe to call from any thread; a background thread serves the terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/expected.h"
#include "device_sim/bad_lines.h"
#include "device_sim/protocols.h"

namespace device_sim {

struct DeviceOptions {
  Kind kind = Kind::LunetV4;
  std::uint32_t baud = 9600;  // one of 1200, 2400, 9600, 19200, 38400, 57600, 115200
  std::string firmware;       // empty: "1.02", "3.1" or "4.0" by kind
  std::optional<std::string> reply_end;  // overrides the kind's line end of replies
  // How long the device takes to answer what it is sent, as a device thread that a busy machine
  // runs late would.
  std::chrono::milliseconds answer_delay{0};
  // The wall clock that places a moving axis (set_motion); empty: the system's.
  std::function<std::chrono::system_clock::time_point()> wall_clock{};
};

struct ReceivedChunk {
  std::chrono::steady_clock::time_point at;
  std::uint32_t baud = 0;  // the port's speed when the bytes arrived
  std::string bytes;
};

class SimulatedDevice {
 public:
  static base::Expected<std::unique_ptr<SimulatedDevice>, std::string> create(DeviceOptions options);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // The pseudo-terminal's path, e.g. "/dev/pts/3".
  const std::string& path() const { return path_; }
  Kind kind() const { return kind_; }

  DeviceSettings settings() const;
  template <class Change>
  void change_settings(Change&& change) {
    std::lock_guard lock(mutex_);
    change(protocol_->settings);
  }
  void set_position(std::size_t axis, double millimetres);
  // While on, every position line the device sends (streamed or asked for) carries where the axis
  // stands at that moment of the wall clock (device_sim/motion.h), instead of the set position.
  void set_motion(bool on);

  // Sends every listed axis's position line (all axes when empty) each `period`; zero stops.
  void stream(std::chrono::microseconds period, std::vector<std::size_t> axes = {});
  // The streamed position lines the terminal took whole (a full terminal loses lines).
  std::size_t streamed_lines() const;

  // Faults.
  void send(std::string_view bytes);      // garbage, non-UTF-8 bytes, notices, unasked replies
  void set_silent(bool silent);           // keeps recording, answers nothing
  void ignore_command(std::string word);  // never answers commands with this word
  void unplug();                          // closes the terminal: the program's port hangs up

  // Sends `count` bad lines of `kind` (numbered from 0), none lost: as fast as the terminal takes
  // them, or at `bytes_per_second` (115,200 baud is about 11,520). What the device writes meanwhile
  // (answers, streamed lines, send) waits behind them, in order. A flood started during another
  // follows it, and both go on at the newer rate. stop_flood ends it after the line being written.
  void flood(BadLine kind, std::size_t count, std::uint32_t bytes_per_second = 0);
  void stop_flood();
  // The flood lines the terminal has taken whole so far, all floods together.
  std::size_t flooded_lines() const;
  // Whether nothing of a flood waits any more.
  bool flood_done() const;

  // Receiver v3: a transmitter's learn button was pressed. It is programmed with `type`, and its
  // type line is sent when the receiver is learning.
  void associate(std::size_t axis, int type);

  std::vector<ReceivedChunk> received() const;
  std::string received_bytes() const;
  void clear_received();
  // Waits at most `timeout` until the received bytes contain `needle`.
  bool wait_for_received(std::string_view needle, std::chrono::milliseconds timeout) const;
  // Waits at most `timeout` until `count` commands were answered (or ignored) in all.
  bool wait_for_commands(std::size_t count, std::chrono::milliseconds timeout) const;
  std::size_t commands_seen() const;

  // Byte counts for a peer that must not depend on timing: every byte read from the terminal and
  // handled (its answer, if any, is written by then), and every byte the terminal took from the
  // device. wait_until_taken waits at most `timeout` for `count` bytes taken, or an unplugged device.
  std::size_t bytes_taken() const;
  std::size_t bytes_sent() const;
  bool wait_until_taken(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  SimulatedDevice(DeviceOptions options, int master, int slave, int wake, std::string path);
  void run();
  void on_bytes(std::string_view bytes);
  void handle_command(const std::string& command, char terminator);
  bool write_locked(std::string_view bytes);  // false when the terminal did not take it all
  // Flood bytes: generates what waits next, writes what the terminal and the rate allow; the poll
  // wait (ms, -1 for none) until more may be written.
  void refill_flood_locked();
  int write_flood_locked();
  bool flooding_locked() const { return !flood_jobs_.empty() || !flood_out_.empty(); }
  std::uint32_t current_baud_locked() const;
  void move_axes_locked();  // to where the motion has them now, when it is on
  void stop_thread();

  const Kind kind_;
  const std::uint32_t baud_;
  const std::chrono::milliseconds answer_delay_;
  const std::string path_;
  const std::function<std::chrono::system_clock::time_point()> wall_clock_;
  int master_;
  int slave_;  // held so the terminal stays and its settings can be read
  int wake_;   // eventfd that wakes the thread

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::unique_ptr<Protocol> protocol_;
  std::string pending_;
  std::vector<ReceivedChunk> received_;
  std::size_t commands_ = 0;
  std::size_t bytes_taken_ = 0;
  std::size_t bytes_sent_ = 0;
  bool silent_ = false;
  bool motion_ = false;
  std::set<std::string, std::less<>> ignored_;
  std::chrono::microseconds stream_period_{0};
  std::vector<std::size_t> stream_axes_;
  std::size_t streamed_lines_ = 0;
  std::chrono::steady_clock::time_point next_tick_;
  // What waits to be generated, in order: a flood's lines, or bytes written behind a flood.
  struct FloodJob {
    BadLine kind;
    std::size_t count = 0;
    std::size_t next = 0;
    std::string bytes;  // when count is 0
  };
  std::deque<FloodJob> flood_jobs_;
  std::string flood_out_;                    // generated, not yet written, in order
  std::size_t flood_written_ = 0;            // bytes of the flood stream written so far
  std::deque<std::size_t> flood_line_ends_;  // where each flood line ends in that stream
  std::size_t flood_line_begin_ = 0;         // where the first of them begins
  std::size_t flooded_lines_ = 0;
  std::uint32_t flood_rate_ = 0;                       // bytes per second; 0: as fast as the terminal takes them
  std::chrono::steady_clock::time_point flood_since_;  // the rate counts from here…
  std::size_t flood_written_since_ = 0;                // …these bytes
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace device_sim
