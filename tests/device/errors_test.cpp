// Debug texts of the device errors, the form in which they reach the log.
#include <gtest/gtest.h>

#include "orvek/devices/errors.h"

namespace {

using namespace orvek::devices;

TEST(DeviceErrors, MessageParseErrorDebugAndDisplayTexts) {
  // The debug form wraps the quoted text in the variant's name, while the display form is the bare
  // text.
  const MessageParseError parse = MessageParseError::parse("Invalid Output Mode");
  EXPECT_EQ(debug_text(parse), R"(SerialParseError("Invalid Output Mode"))");
  EXPECT_EQ(display_text(parse), "Invalid Output Mode");

  // The error position is passed in alongside the bytes: 'a' (97) is valid, so one byte is good
  // and the bad sequence starts at index 1 with length 1.
  const MessageParseError utf8 = MessageParseError::not_utf8("a\xFF", Utf8Error{1, 1});
  EXPECT_EQ(debug_text(utf8),
            "FromUtf8Error(FromUtf8Error { bytes: [97, 255], error: Utf8Error { valid_up_to: 1, error_len: Some(1) } })");
  EXPECT_EQ(display_text(utf8), "invalid utf-8 sequence of 1 bytes from index 1");
  // E2 82 begins a three-byte sequence that the input cuts short. With no error length, the
  // display text says "incomplete" instead of giving a byte count.
  EXPECT_EQ(display_text(MessageParseError::not_utf8("\xE2\x82", Utf8Error{0, std::nullopt})),
            "incomplete utf-8 byte sequence from index 0");

  // An IoError converts implicitly to a MessageParseError, and its display text passes through
  // without a prefix.
  const MessageParseError timeout = IoError::timed_out(kExchangeTimeoutText);
  EXPECT_EQ(debug_text(timeout),
            R"(IoError(Custom { kind: TimedOut, error: "Timeout waiting for firmware version response" }))");
  EXPECT_EQ(display_text(timeout), "Timeout waiting for firmware version response");

  // An error built from errno prints as Os with code and system message, unlike the Custom form of
  // the timeout. Code 5 and this wording are what Linux with glibc gives for EIO.
  const MessageParseError os = IoError::from_errno(EIO);
  EXPECT_EQ(debug_text(os), R"(IoError(Os { code: 5, kind: Other, message: "Input/output error" }))");
  EXPECT_EQ(display_text(os), "Input/output error (os error 5)");
}

TEST(DeviceErrors, ConnectionErrorDebugTexts) {
  // Quotes and backslashes in a port name come out escaped. For a SerialPortError, the IoErrorKind
  // is printed only when the kind is Io: NoDevice leaves its Other out, while Io shows
  // ResourceBusy in parentheses.
  const std::pair<DeviceConnectionError, const char*> cases[] = {
      {DeviceNotTeravaneDevice{"/dev/ttyUSB0", SerialBaudRate::B9600},
       R"(DeviceNotTeravaneDevice { port: "/dev/ttyUSB0", baud: B9600 })"},
      {DeviceNotQueryable{"COM3", SerialBaudRate::B1200}, R"(DeviceNotQueryable { port: "COM3", baud: B1200 })"},
      {SerialPortCommunicationFailed{"/dev/a\"b\\c", SerialBaudRate::B115200, IoError::timed_out(kExchangeTimeoutText)},
       R"(SerialPortCommunicationFailed { port: "/dev/a\"b\\c", baud: B115200, source: IoError(Custom { kind: TimedOut, error: "Timeout waiting for firmware version response" }) })"},
      {SerialPortConnectionFailed{"/dev/x", SerialBaudRate::B19200,
                                  SerialPortError{SerialPortError::Kind::NoDevice, IoErrorKind::Other, "gone"}},
       R"(SerialPortConnectionFailed { port: "/dev/x", baud: B19200, source: Error { kind: NoDevice, description: "gone" } })"},
      {SerialPortConnectionFailed{"/dev/y", SerialBaudRate::B2400,
                                  SerialPortError{SerialPortError::Kind::Io, IoErrorKind::ResourceBusy, "busy"}},
       R"(SerialPortConnectionFailed { port: "/dev/y", baud: B2400, source: Error { kind: Io(ResourceBusy), description: "busy" } })"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(debug_text(error), expected);
}

}  // namespace
