// The library's failures: of one exchange or line (MessageParseError), of the serial-port service
// (SerialPortError), and of connecting a device (DeviceConnectionError). All are plain values with a
// single-line debug text, the form in which they reach the log.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "orvek/devices/serial_baud_rate.h"
#include "orvek/devices/utf8.h"

namespace orvek::devices {

// Time-out texts of the exchanges.
inline constexpr std::string_view kExchangeTimeoutText = "Timeout waiting for firmware version response";
inline constexpr std::string_view kTransmitterListTimeoutText = "Timeout waiting for response";

enum class IoErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ResourceBusy,   // held by another user (a port already open elsewhere)
  WouldBlock,     // a non-blocking call that would have to wait
  TimedOut,
  BrokenPipe,     // the device hung up (unplugged)
  UnexpectedEof,  // "readable" but nothing to read
  InvalidInput,
  Other,
};

std::string_view kind_name(IoErrorKind kind);

// An I/O failure: from the operating system (os_code set) or the library's own (message).
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int os_code = 0;      // errno, or 0 for the library's own errors
  std::string message;  // strerror text for OS errors

  static IoError from_errno(int code);
  static IoError custom(IoErrorKind kind, std::string message);
  static IoError timed_out(std::string_view message) { return custom(IoErrorKind::TimedOut, std::string(message)); }
  bool is_timeout() const { return kind == IoErrorKind::TimedOut; }
};

// "Os { code: 5, kind: Other, message: \"Input/output error\" }" or
// "Custom { kind: TimedOut, error: \"Timeout waiting for firmware version response\" }".
void append_debug(std::string& out, const IoError& error);
// "Input/output error (os error 5)" or the message alone.
std::string display_text(const IoError& error);

// A reply or line had the awaited form but an invalid part. The text is one of the library's fixed
// texts and is never copied.
struct SerialParseError {
  std::string_view text;
};

// Bytes that had to be text were not UTF-8.
struct FromUtf8Error {
  std::string bytes;
  Utf8Error error;
};

struct MessageParseError {
  std::variant<SerialParseError, FromUtf8Error, IoError> cause;

  MessageParseError(SerialParseError e) : cause(e) {}
  MessageParseError(FromUtf8Error e) : cause(std::move(e)) {}
  MessageParseError(IoError e) : cause(std::move(e)) {}

  static MessageParseError parse(std::string_view fixed_text) { return SerialParseError{fixed_text}; }
  // A FromUtf8Error for `bytes`, which must not be valid UTF-8.
  static MessageParseError not_utf8(std::string_view bytes, Utf8Error error) {
    return FromUtf8Error{std::string(bytes), error};
  }

  const SerialParseError* parse_error() const { return std::get_if<SerialParseError>(&cause); }
  const FromUtf8Error* utf8_error() const { return std::get_if<FromUtf8Error>(&cause); }
  const IoError* io_error() const { return std::get_if<IoError>(&cause); }
};

// SerialParseError("Invalid Output Mode"), FromUtf8Error(FromUtf8Error { bytes: [255], error:
// Utf8Error { valid_up_to: 0, error_len: Some(1) } }), IoError(Custom { … }).
void append_debug(std::string& out, const MessageParseError& error);
std::string debug_text(const MessageParseError& error);
// The fixed text, "invalid utf-8 sequence of 1 bytes from index 0", or the I/O error's text.
std::string display_text(const MessageParseError& error);

// An error of the serial-port service: opening or listing ports.
struct SerialPortError {
  enum class Kind : std::uint8_t { NoDevice, InvalidInput, Unknown, Io };
  Kind kind = Kind::Unknown;
  IoErrorKind io_kind = IoErrorKind::Other;  // when kind is Io
  std::string description;
};

// "Error { kind: Io(ResourceBusy), description: \"…\" }"
void append_debug(std::string& out, const SerialPortError& error);

struct SerialPortConnectionFailed {
  std::string port;
  SerialBaudRate baud = SerialBaudRate::B9600;
  SerialPortError source;
};
struct SerialPortCommunicationFailed {
  std::string port;
  SerialBaudRate baud = SerialBaudRate::B9600;
  MessageParseError source;
};
struct DeviceNotTeravaneDevice {
  std::string port;
  SerialBaudRate baud = SerialBaudRate::B9600;
};
// Never produced by the library; part of the type for its consumers.
struct DeviceNotQueryable {
  std::string port;
  SerialBaudRate baud = SerialBaudRate::B9600;
};

using DeviceConnectionError = std::variant<SerialPortConnectionFailed, SerialPortCommunicationFailed,
                                           DeviceNotTeravaneDevice, DeviceNotQueryable>;

// DeviceNotTeravaneDevice { port: "/dev/ttyUSB0", baud: B9600 }
void append_debug(std::string& out, const DeviceConnectionError& error);
std::string debug_text(const DeviceConnectionError& error);

}  // namespace orvek::devices
