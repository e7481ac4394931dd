// An open serial port on Linux: termios raw 8N1 at the given speed, no flow control, DTR untouched,
// opened exclusively (TIOCEXCL and an advisory lock, so neither another program nor another part of
// this one can open it while it is held). Closing the object releases the port.
#pragma once

#include <memory>
#include <string>

#include "orvek/devices/errors.h"
#include "orvek/devices/serial_baud_rate.h"
#include "orvek/devices/serial_link.h"

namespace orvek::devices {

class SerialPort final : public SerialLink {
 public:
  static wire::Expected<std::unique_ptr<SerialPort>, SerialPortError> open(const std::string& path,
                                                                           SerialBaudRate baud);
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  wire::Expected<void, IoError> read_until_silence(std::string& buffer) override;
  wire::Expected<void, IoError> write_all(std::string_view bytes) override;
  wire::Expected<void, IoError> flush() override;

 private:
  explicit SerialPort(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace orvek::devices
