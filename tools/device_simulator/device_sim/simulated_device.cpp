/*
 * Plays a serial device on a pseudo-terminal: one background thread polls the master side, cuts
 * what arrives into commands, and writes back the protocol's replies, timed position lines and
 * floods of bad lines. Public calls change shared state under one mutex, and helpers ending in
 * _locked expect the caller to hold it. Calls that give the thread new work or stop it also write
 * to an eventfd, since it may be in a poll without a time limit. Received bytes are recorded
 * first, then dropped if the port's speed is wrong or the device is silent. While a flood waits,
 * other output queues behind it, so the order of bytes holds.
 */
#include "device_sim/simulated_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "device_sim/motion.h"

namespace device_sim {
namespace {

using Clock = std::chrono::steady_clock;

struct SpeedEntry {
  std::uint32_t bits;
  speed_t speed;
};
constexpr std::array<SpeedEntry, 7> kSpeeds = {{{1200, B1200},
                                                {2400, B2400},
                                                {9600, B9600},
                                                {19200, B19200},
                                                {38400, B38400},
                                                {57600, B57600},
                                                {115200, B115200}}};

std::optional<speed_t> speed_of(std::uint32_t bits) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.bits == bits) return e.speed;
  }
  return std::nullopt;
}

// Gives 0 for a speed outside the table. create() accepts only table speeds, so 0 never equals the
// device's own speed and such bytes go unanswered.
std::uint32_t bits_of(speed_t speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.speed == speed) return e.bits;
  }
  return 0;
}

std::string default_firmware(Kind kind) {
  switch (kind) {
    case Kind::VornixV3: return "1.02";
    case Kind::LunetV3: return "3.1";
    case Kind::LunetV4: return "4.0";
  }
  return "1.0";
}

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// Opens the master, the slave and the eventfd in that order; each failure closes what was opened
// before it. On success the new object owns all three descriptors.
base::Expected<std::unique_ptr<SimulatedDevice>, std::string> SimulatedDevice::create(DeviceOptions options) {
  if (!speed_of(options.baud)) return base::unexpected("unsupported speed " + std::to_string(options.baud));
  // Non-blocking, because writes happen with the mutex held: a full terminal must fail the write
  // at once rather than stall the thread and every caller.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return base::unexpected(errno_text("posix_openpt"));
  char name[128] = {};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    // The text is built before close(), which may itself change errno.
    std::string error = errno_text("pseudo-terminal");
    ::close(master);
    return base::unexpected(std::move(error));
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) {
    std::string error = errno_text(name);
    ::close(master);
    return base::unexpected(std::move(error));
  }
  // Raw from the start, so nothing the program writes is echoed or edited by the line discipline.
  termios settings{};
  ::tcgetattr(slave, &settings);
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
  ::tcsetattr(slave, TCSANOW, &settings);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    std::string error = errno_text("eventfd");
    ::close(slave);
    ::close(master);
    return base::unexpected(std::move(error));
  }
  return std::unique_ptr<SimulatedDevice>(new SimulatedDevice(std::move(options), master, slave, wake, name));
}

SimulatedDevice::SimulatedDevice(DeviceOptions options, int master, int slave, int wake, std::string path)
    : kind_(options.kind),
      baud_(options.baud),
      answer_delay_(options.answer_delay),
      path_(std::move(path)),
      wall_clock_(options.wall_clock ? std::move(options.wall_clock) : [] { return std::chrono::system_clock::now(); }),
      master_(master),
      slave_(slave),
      wake_(wake),
      protocol_(make_protocol(options.kind,
                              options.firmware.empty() ? default_firmware(options.kind) : options.firmware)) {
  if (options.reply_end) protocol_->set_reply_end(*options.reply_end);
  // Started last, since run() uses the protocol and the descriptors from its first pass. The reply
  // end above can therefore be set without the lock.
  thread_ = std::thread([this] { run(); });
}

SimulatedDevice::~SimulatedDevice() {
  stop_thread();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  ::close(wake_);
}

// Sets the flag before the wake, so the woken thread finds it. The lock is released before join(),
// because run() needs it to see the flag. A second call, as when the destructor follows unplug(),
// finds nothing to join.
void SimulatedDevice::stop_thread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

// The descriptors are closed only after the thread has ended, so it never polls a closed or reused
// number. The -1 marks make later writes fail, the speed read as 0, and wait_until_taken() return.
void SimulatedDevice::unplug() {
  stop_thread();
  std::lock_guard lock(mutex_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = -1;
  slave_ = -1;
  changed_.notify_all();
}

void SimulatedDevice::run() {
  std::array<char, 1024> chunk{};
  while (true) {
    int timeout_ms = -1;
    short master_events = POLLIN;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (flooding_locked()) {
        timeout_ms = write_flood_locked();
        // Without a timeout, -1 means either a full terminal or a finished flood. Only the first
        // may ask for POLLOUT; with nothing to write, a writable terminal would make poll() return
        // at once, again and again.
        if (timeout_ms < 0 && flooding_locked()) master_events |= POLLOUT;  // the terminal is full
      }
      if (stream_period_.count() > 0) {
        const auto now = Clock::now();
        if (now >= next_tick_) {
          for (std::size_t axis : stream_axes_) {
            move_axes_locked();
            if (write_locked(protocol_->position_line(axis))) ++streamed_lines_;
          }
          // Keeps the beat after a small delay but skips ticks missed in a long one. With a 10 ms
          // period and a tick due at 100, running at 105 sets the next to 110, while running at
          // 135 sets it to 135 rather than sending a burst for 110, 120 and 130.
          next_tick_ = std::max(next_tick_ + stream_period_, now);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick_ - Clock::now()).count();
        int stream_ms = static_cast<int>(std::max<long long>(wait, 0));
        // The cast drops fractions, so 0.4 ms left becomes 0 and poll() would spin until the tick;
        // 1 ms makes it sleep.
        if (stream_ms == 0 && next_tick_ > Clock::now()) stream_ms = 1;
        // -1 stands for no limit and would win a plain min(), so it is handled apart.
        timeout_ms = timeout_ms < 0 ? stream_ms : std::min(timeout_ms, stream_ms);
      }
    }
    // Read without the lock: unplug() changes master_ only after joining this thread.
    pollfd fds[2] = {{master_, master_events, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) {
      // Reading resets the eventfd's counter; left unread, it would keep every later poll() ready.
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t got = ::read(master_, chunk.data(), chunk.size());
      if (got > 0) on_bytes(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Nobody holds the terminal's other side; our own slave descriptor prevents this normally.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void SimulatedDevice::on_bytes(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // Slept with the mutex held, so streaming and calls from other threads wait as well.
  if (answer_delay_.count() > 0) std::this_thread::sleep_for(answer_delay_);
  const std::uint32_t baud = current_baud_locked();
  received_.push_back(ReceivedChunk{Clock::now(), baud, std::string(bytes)});
  // Under the lock until the answers are written, so a waiter sees the count and the answers together.
  bytes_taken_ += bytes.size();
  changed_.notify_all();
  // At another speed the bytes are noise to the device.
  if (silent_ || baud != baud_) return;
  // pending_ outlives the call, so a command split over several reads is put together. In
  // "stat\r\n" the CR runs the command and the LF then finds pending_ empty, so it does not count
  // as a second one.
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!pending_.empty()) handle_command(pending_, c);
      pending_.clear();
    } else {
      pending_.push_back(c);
    }
  }
}

void SimulatedDevice::handle_command(const std::string& command, char terminator) {
  // Counted before the ignore check, so wait_for_commands() also counts ignored commands. A waiter
  // needs the mutex to go on, so it resumes only after the replies are written or queued.
  ++commands_;
  changed_.notify_all();
  // Without a space, find() gives npos and the word is the whole command.
  const std::string_view word = std::string_view(command).substr(0, command.find(' '));
  if (ignored_.find(word) != ignored_.end()) return;
  if (protocol_->settings.echo) write_locked(command + terminator);
  // Before answer(), so a position in the reply is that of this moment.
  move_axes_locked();
  for (const std::string& reply : protocol_->answer(command)) write_locked(reply);
}

// During a flood the bytes are only queued, and true means just that. Otherwise they go straight
// to the terminal, and false means that some were lost, though the part taken still counts in
// bytes_sent_.
bool SimulatedDevice::write_locked(std::string_view bytes) {
  if (flooding_locked()) {  // behind the flood, in order
    // With no job left, all that waits is already in flood_out_, so its end is the right place.
    // Otherwise the bytes must follow the last job: they join it if it is text too, or become a
    // new job, whose count of 0 marks it as text.
    if (flood_jobs_.empty()) {
      flood_out_ += bytes;
    } else if (flood_jobs_.back().count == 0) {
      flood_jobs_.back().bytes += bytes;
    } else {
      flood_jobs_.push_back(FloodJob{BadLine::Unrecognized, 0, 0, std::string(bytes)});
    }
    return true;
  }
  // A device does not wait for its reader: what the terminal cannot take is lost.
  while (master_ >= 0 && !bytes.empty()) {
    const ssize_t sent = ::write(master_, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      bytes_sent_ += static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return bytes.empty();
}

void SimulatedDevice::flood(BadLine kind, std::size_t count, std::uint32_t bytes_per_second) {
  {
    std::lock_guard lock(mutex_);
    if (count == 0) return;
    // Restarts the rate's reckoning when the flood starts from idle or the rate changes; otherwise
    // idle time, or time at the old rate, would count as bytes now due. A flood added at the same
    // rate keeps the running count.
    if (!flooding_locked() || bytes_per_second != flood_rate_) {
      flood_since_ = Clock::now();
      flood_written_since_ = flood_written_;
    }
    flood_rate_ = bytes_per_second;
    flood_jobs_.push_back(FloodJob{kind, count, 0, {}});
  }
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void SimulatedDevice::stop_flood() {
  std::lock_guard lock(mutex_);
  flood_jobs_.clear();
  // A line begun is finished, so the reader never sees half of one.
  const bool begun = !flood_line_ends_.empty() && flood_written_ > flood_line_begin_;
  // Keeps just the unwritten rest of the current line: if it ends at 140 in the stream and 110
  // bytes are written, 30 stay. Its end mark stays too, so the line is still counted once whole.
  flood_out_.resize(begun ? std::min(flood_line_ends_.front() - flood_written_, flood_out_.size()) : 0);
  flood_line_ends_.resize(begun ? 1 : 0);
}

std::size_t SimulatedDevice::flooded_lines() const {
  std::lock_guard lock(mutex_);
  return flooded_lines_;
}

bool SimulatedDevice::flood_done() const {
  std::lock_guard lock(mutex_);
  return !flooding_locked();
}

void SimulatedDevice::refill_flood_locked() {
  // A little ahead of the terminal, so one write can fill it.
  constexpr std::size_t kAhead = 16384;
  while (flood_out_.size() < kAhead && !flood_jobs_.empty()) {
    FloodJob& job = flood_jobs_.front();
    if (job.count == 0) {
      flood_out_ += job.bytes;
      flood_jobs_.pop_front();
      continue;
    }
    flood_out_ += bad_line(job.kind, job.next, *protocol_);
    // Ends are offsets in the whole flood stream, text included: with 500 bytes written and 80 now
    // waiting, this line ends at 580. They stay valid as flood_out_ is cut from the front.
    flood_line_ends_.push_back(flood_written_ + flood_out_.size());
    if (++job.next == job.count) flood_jobs_.pop_front();
  }
}

// Returns the milliseconds until more may be written, or -1 when the terminal is full or nothing
// is left; run() tells these apart with flooding_locked().
int SimulatedDevice::write_flood_locked() {
  refill_flood_locked();
  std::size_t allowed = flood_out_.size();
  if (flood_rate_ > 0) {
    const double seconds = std::chrono::duration<double>(Clock::now() - flood_since_).count();
    const auto budget = static_cast<std::size_t>(seconds * flood_rate_);
    const std::size_t spent = flood_written_ - flood_written_since_;
    // The comparison keeps the unsigned subtraction from wrapping when more was spent than is due.
    allowed = std::min(allowed, budget > spent ? budget - spent : 0);
    if (allowed == 0) {
      // The time until the next byte is due, rounded up.
      const double due = static_cast<double>(spent + 1) / flood_rate_ - seconds;
      // At 400 bytes per second, after 0.5 s with 200 spent, byte 201 is due at 0.5025 s: 2.5 ms
      // away, which gives 3.
      return std::max(1, static_cast<int>(due * 1000.0) + 1);
    }
  }
  while (master_ >= 0 && allowed > 0) {
    const ssize_t sent = ::write(master_, flood_out_.data(), allowed);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return -1;  // full: wait until the terminal can take more
    const auto n = static_cast<std::size_t>(sent);
    flood_out_.erase(0, n);
    flood_written_ += n;
    bytes_sent_ += n;
    allowed -= n;
    // A line counts once its last byte is written; its end becomes the start of what follows,
    // which stop_flood() uses to tell whether a line has begun.
    while (!flood_line_ends_.empty() && flood_line_ends_.front() <= flood_written_) {
      flood_line_begin_ = flood_line_ends_.front();
      flood_line_ends_.pop_front();
      ++flooded_lines_;
    }
    refill_flood_locked();
    // A rated flood may spend only what this call allowed; an unrated one goes on with whatever
    // was refilled until the terminal is full.
    allowed = flood_rate_ > 0 ? allowed : flood_out_.size();
  }
  changed_.notify_all();
  if (!flooding_locked()) return -1;
  return flood_rate_ > 0 ? 1 : -1;
}

// Both sides of a pseudo-terminal share one set of settings, so the held slave shows the speed the
// program chose.
std::uint32_t SimulatedDevice::current_baud_locked() const {
  termios settings{};
  if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) return 0;
  return bits_of(::cfgetispeed(&settings));
}

DeviceSettings SimulatedDevice::settings() const {
  std::lock_guard lock(mutex_);
  return protocol_->settings;
}

void SimulatedDevice::set_position(std::size_t axis, double millimetres) {
  std::lock_guard lock(mutex_);
  if (axis < protocol_->settings.axes.size()) protocol_->settings.axes[axis].position_mm = millimetres;
}

void SimulatedDevice::set_motion(bool on) {
  std::lock_guard lock(mutex_);
  motion_ = on;
}

void SimulatedDevice::move_axes_locked() {
  if (!motion_) return;
  // Read once, so all axes stand at the same instant. The clock function runs under the mutex and
  // must not call back into this device.
  const auto now = wall_clock_();
  for (std::size_t axis = 0; axis < protocol_->settings.axes.size(); ++axis) {
    protocol_->settings.axes[axis].position_mm = motion_position_mm(axis, now);
  }
}

// The first lines are due at once, and the wake makes the thread notice. An empty list is filled
// in with the axes present now. A period of zero makes run() skip streaming.
void SimulatedDevice::stream(std::chrono::microseconds period, std::vector<std::size_t> axes) {
  {
    std::lock_guard lock(mutex_);
    stream_period_ = period;
    if (axes.empty()) {
      for (std::size_t axis = 0; axis < protocol_->settings.axes.size(); ++axis) axes.push_back(axis);
    }
    stream_axes_ = std::move(axes);
    next_tick_ = Clock::now();
  }
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

std::size_t SimulatedDevice::streamed_lines() const {
  std::lock_guard lock(mutex_);
  return streamed_lines_;
}

void SimulatedDevice::send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  write_locked(bytes);
}

void SimulatedDevice::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void SimulatedDevice::ignore_command(std::string word) {
  std::lock_guard lock(mutex_);
  ignored_.insert(std::move(word));
}

// The type is stored whether or not the receiver is learning; only the line depends on it. An axis
// out of range is ignored.
void SimulatedDevice::associate(std::size_t axis, int type) {
  std::lock_guard lock(mutex_);
  if (axis >= protocol_->settings.axes.size()) return;
  protocol_->settings.axes[axis].transmitter_type = type;
  if (protocol_->settings.learning) write_locked(protocol_->transmitter_line(axis));
}

std::vector<ReceivedChunk> SimulatedDevice::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string SimulatedDevice::received_bytes() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const ReceivedChunk& chunk : received_) all += chunk.bytes;
  return all;
}

// Drops just the recorded chunks; the byte and command counts run on.
void SimulatedDevice::clear_received() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

// Chunks are joined before the search, so text split between two reads is found. Bytes already
// recorded satisfy it at once, while cleared ones no longer count.
bool SimulatedDevice::wait_for_received(std::string_view needle, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::string all;
    for (const ReceivedChunk& chunk : received_) all += chunk.bytes;
    return all.find(needle) != std::string::npos;
  });
}

bool SimulatedDevice::wait_for_commands(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return commands_ >= count; });
}

std::size_t SimulatedDevice::bytes_taken() const {
  std::lock_guard lock(mutex_);
  return bytes_taken_;
}

std::size_t SimulatedDevice::bytes_sent() const {
  std::lock_guard lock(mutex_);
  return bytes_sent_;
}

// Also true once unplugged, so true alone does not prove that the count was reached.
bool SimulatedDevice::wait_until_taken(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return bytes_taken_ >= count || master_ < 0; });
}

std::size_t SimulatedDevice::commands_seen() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

}  // namespace device_sim
