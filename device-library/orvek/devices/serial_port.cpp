/*
 * Opens a serial device exclusively, sets it to raw mode and moves bytes through it without
 * blocking reads or writes. The descriptor is non-blocking, so the read and write loops wait in
 * poll with a timeout worked out from a steady-clock deadline, and retry when a signal interrupts
 * them. Opening goes in a fixed order: lock, exclusive flag, then line settings, so that the
 * settings of a port held by someone else stay untouched. System call failures become
 * SerialPortError while opening and IoError afterwards.
 */
#include "orvek/devices/serial_port.h"

// After the library's headers: <termios.h> defines macros named like the speed variants.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace orvek::devices {
namespace {

using Clock = std::chrono::steady_clock;

// A write that cannot make progress for this long has failed (the device stopped taking bytes).
constexpr std::chrono::milliseconds kWriteStallLimit{1000};

// <termios.h> defines B1200 … as macros, so the variants are not named below it.
speed_t termios_speed(SerialBaudRate baud) {
  switch (bits_per_second(baud)) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // 9600 has no case of its own and lands here. A speed added to the enum needs its own case, or
    // the port would run at 9600.
    default: return B9600;
  }
}

SerialPortError open_error(int code, const std::string& path, std::string_view what) {
  SerialPortError error;
  const IoError io = IoError::from_errno(code);
  // These codes mean that nothing is attached behind the path, which callers can tell from other
  // failures by the kind; io_kind is filled in for the others alone.
  if (code == ENOENT || code == ENODEV || code == ENXIO) {
    error.kind = SerialPortError::Kind::NoDevice;
  } else {
    error.kind = SerialPortError::Kind::Io;
    error.io_kind = io.kind;
  }
  error.description = std::string(what) + " " + path + ": " + io.message;
  return error;
}

// Rounded up, so a wait never ends before its deadline.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A deadline already passed gives 0, which makes poll return at once; a negative timeout would
  // make it wait without limit. With 0.3 ms left the result is 1.
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

void SerialPort::ReleaseAndClose::operator()(int fd) const noexcept {
  ::ioctl(fd, TIOCNXCL);
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

base::Expected<std::unique_ptr<SerialPort>, SerialPortError> SerialPort::open(const std::string& path,
                                                                              SerialBaudRate baud) {
  // O_NONBLOCK keeps the open from waiting for a carrier signal and makes later reads and writes
  // return EAGAIN where they would block. O_NOCTTY keeps the device from becoming the controlling
  // terminal, and O_CLOEXEC keeps the descriptor out of executed programs.
  base::UniqueFd<> opened(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!opened) return base::unexpected(open_error(errno, path, "Unable to open"));

  // Another open of the same port (here or in a cooperating program) holds this lock; closing the
  // descriptor releases it.
  if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere shows up as EWOULDBLOCK; it is turned into EBUSY so that the message
    // speaks of a busy device.
    return base::unexpected(open_error(errno == EWOULDBLOCK ? EBUSY : errno, path, "Port in use:"));
  }
  // Until this succeeds the descriptor stays out of PortFd, because ReleaseAndClose on an earlier
  // failure would clear an exclusive flag set by another holder.
  if (::ioctl(opened.get(), TIOCEXCL) != 0) return base::unexpected(open_error(errno, path, "Not a serial port:"));
  // From here on the port is held exclusively, and every way out releases it.
  PortFd port(opened.release());

  termios settings{};
  if (::tcgetattr(port.get(), &settings) != 0) return base::unexpected(open_error(errno, path, "Not a serial port:"));
  ::cfmakeraw(&settings);
  // The size bits are a multi-bit field, so they are cleared before CS8 is set. Clearing CSTOPB
  // gives one stop bit, and clearing CRTSCTS turns hardware flow control off.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CREAD enables the receiver; CLOCAL ignores the carrier line, so a device that does not drive
  // it still works.
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at 0 a read returns what has already arrived and does not wait; the waiting is done
  // by poll.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  const speed_t speed = termios_speed(baud);
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  // The modem lines (DTR) are left as the port has them: no TIOCMBIS/TIOCMBIC here.
  if (::tcsetattr(port.get(), TCSANOW, &settings) != 0) {
    return base::unexpected(open_error(errno, path, "Unable to configure"));
  }
  return std::unique_ptr<SerialPort>(new SerialPort(std::move(port)));
}

base::Expected<std::unique_ptr<SerialLink>, SerialPortError> open_serial_link(const std::string& path,
                                                                              SerialBaudRate baud) {
  return SerialPort::open(path, baud).transform(
      [](std::unique_ptr<SerialPort> port) -> std::unique_ptr<SerialLink> { return port; });
}

base::Expected<void, IoError> SerialPort::read_until_silence(std::string& buffer) {
  const Clock::time_point read_deadline = Clock::now() + kMaxReadDuration;
  // Each arrival moves the silence deadline, but not past the overall one: a byte at 3 ms moves it
  // to 13 ms, one at 45 ms to 50 ms, not 55.
  Clock::time_point silence_deadline = std::min(Clock::now() + kReadSilence, read_deadline);
  std::array<char, 512> chunk{};
  // A buffer that is already at the cap on entry returns success without reading, so the caller
  // has to consume bytes between calls.
  while (buffer.size() < kReceiveBufferCap) {
    if (Clock::now() >= silence_deadline) return {};
    pollfd waiting{port_.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, milliseconds_until(silence_deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return base::unexpected(IoError::from_errno(errno));
    }
    if (ready == 0) continue;  // the loop head tells a full silence from an early wake
    // A hangup with input still pending also reports POLLIN, so those last bytes are read before
    // the hangup becomes an error.
    if ((waiting.revents & POLLIN) == 0) {
      if (waiting.revents & POLLNVAL) return base::unexpected(IoError::from_errno(EBADF));
      return base::unexpected(IoError::custom(IoErrorKind::BrokenPipe, "serial port hung up"));
    }
    // Keeps the buffer from passing the cap: with 8000 bytes held, at most 192 more are read.
    const std::size_t room = std::min(chunk.size(), kReceiveBufferCap - buffer.size());
    const ssize_t got = ::read(port_.get(), chunk.data(), room);
    if (got > 0) {
      buffer.append(chunk.data(), static_cast<std::size_t>(got));
      silence_deadline = std::min(Clock::now() + kReadSilence, read_deadline);
      continue;
    }
    // With VMIN and VTIME at 0 an idle port may also read as zero bytes; it counts as closed here
    // because poll has just announced input.
    if (got == 0) {
      return base::unexpected(IoError::custom(IoErrorKind::UnexpectedEof, "serial port closed"));
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    return base::unexpected(IoError::from_errno(errno));
  }
  return {};
}

base::Expected<void, IoError> SerialPort::write_all(std::string_view bytes) {
  Clock::time_point stall_deadline = Clock::now() + kWriteStallLimit;
  while (!bytes.empty()) {
    const ssize_t sent = ::write(port_.get(), bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      // Progress restarts the limit, so it bounds a stall and not the whole write; a long message
      // on a slow line may take longer than a second.
      stall_deadline = Clock::now() + kWriteStallLimit;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN) return base::unexpected(IoError::from_errno(errno));
    pollfd waiting{port_.get(), POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, milliseconds_until(stall_deadline));
    if (ready < 0 && errno != EINTR) return base::unexpected(IoError::from_errno(errno));
    if (ready == 0 && Clock::now() >= stall_deadline) {
      return base::unexpected(IoError::custom(IoErrorKind::TimedOut, "serial port stopped taking bytes"));
    }
    // If POLLOUT is set as well, the loop goes back to write, which then either makes progress or
    // reports the exact error.
    if (ready > 0 && (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        (waiting.revents & POLLOUT) == 0) {
      return base::unexpected(IoError::custom(IoErrorKind::BrokenPipe, "serial port hung up"));
    }
  }
  return {};
}

base::Expected<void, IoError> SerialPort::flush() {
  // tcdrain blocks until the output is sent and has no deadline here, unlike the loops above; a
  // signal just starts the wait again.
  while (::tcdrain(port_.get()) != 0) {
    if (errno != EINTR) return base::unexpected(IoError::from_errno(errno));
  }
  return {};
}

}  // namespace orvek::devices
