// An open serial port on Linux: termios raw 8N1 at the given speed, no flow control, DTR untouched,
// opened exclusively (TIOCEXCL and an advisory lock, so neither another program nor another part of
// this one can open it while it is held). Closing the object releases the port.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/unique_handles.h"
#include "orvek/devices/errors.h"
#include "orvek/devices/serial_baud_rate.h"
#include "orvek/devices/serial_link.h"

namespace orvek::devices {

class SerialPort final : public SerialLink {
 public:
  static base::Expected<std::unique_ptr<SerialPort>, SerialPortError> open(const std::string& path,
                                                                           SerialBaudRate baud);
  ~SerialPort() override = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  base::Expected<void, IoError> read_until_silence(std::string& buffer) override;
  base::Expected<void, IoError> write_all(std::string_view bytes) override;
  base::Expected<void, IoError> flush() override;

 private:
  // Clears the terminal's exclusive flag and the lock, then closes: the flag belongs to the
  // terminal, not to the descriptor, and would outlive us while anything keeps the terminal open.
  struct ReleaseAndClose {
    void operator()(int fd) const noexcept;
  };
  using PortFd = base::UniqueFd<ReleaseAndClose>;

  explicit SerialPort(PortFd fd) : port_(std::move(fd)) {}
  PortFd port_;
};

// Opens a port as a link: how detection and connection reach a device. The program opens the real
// port (open_serial_link); tests hand in an opener that pairs the port with the simulated device
// behind it.
using LinkOpener = std::function<base::Expected<std::unique_ptr<SerialLink>, SerialPortError>(
    const std::string& path, SerialBaudRate baud)>;

base::Expected<std::unique_ptr<SerialLink>, SerialPortError> open_serial_link(const std::string& path,
                                                                              SerialBaudRate baud);

}  // namespace orvek::devices
