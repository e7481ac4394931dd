// The command exchange: the one way the library asks a device something and waits for its reply,
// the three firmware-version probes, and the number reader of device texts.
//
// A reply parser takes one trimmed line and gives a value, no match (nullopt) or a failure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/expected.h"
#include "orvek/devices/errors.h"
#include "orvek/devices/serial_link.h"

namespace orvek::devices {

template <class T>
using ParseResult = base::Expected<std::optional<T>, MessageParseError>;

inline constexpr char kLineFeed = '\n';
inline constexpr char kCarriageReturn = '\r';
inline constexpr int kExchangeAttempts = 10;

// ASCII white space as the devices' lines use it: space, tab, LF, FF, CR (not vertical tab).
bool is_line_whitespace(char c);
std::string_view trim_leading_whitespace(std::string_view text);
std::string_view trim_trailing_whitespace(std::string_view text);
std::string_view trim_line(std::string_view text);

// "word" with a blank and the decimal argument before the terminator: ("u", 2, '\n') → "u 2\n".
std::string format_command(std::string_view word, char terminator);
std::string format_command(std::string_view word, unsigned argument, char terminator);

// The number reader: an optional sign, then digits with at most one point (at least one digit) and
// an optional exponent, or "inf", "infinity", "nan" in any case. Nothing else, no white space.
// Not UTF-8: FromUtf8Error; anything else: kInvalidFloatText.
inline constexpr std::string_view kInvalidFloatText = "Invalid floating point number";
base::Expected<double, MessageParseError> parse_device_float(std::string_view text);

// Writes the whole command and flushes; IoError on failure.
base::Expected<void, MessageParseError> send_command(SerialLink& link, std::string_view command);

// Drops what has arrived: reads until silence ignoring errors, then empties the buffer.
void drain(SerialLink& link, std::string& buffer);

// What a reply-line visitor decides about one trimmed line.
enum class LineVerdict { Drop, Accept };
using ReplyLineVisitor = std::function<base::Expected<LineVerdict, MessageParseError>(std::string_view)>;

// Up to `attempts` read attempts; each reads until silence and hands the first complete line (up
// to `terminator`, trimmed) to `visit`. A dropped line ends the attempt; an accepted one ends the
// wait (true); a failure is returned at once and its line stays in the buffer. False when the
// attempts ran out. A read error is an IoError.
base::Expected<bool, MessageParseError> await_reply_line(SerialLink& link, std::string& buffer,
                                                         char terminator, int attempts,
                                                         const ReplyLineVisitor& visit);

// Sends `command`, then waits for the first line `parser` accepts within kExchangeAttempts attempts.
// No reply in time: IoError of the time-out kind with kExchangeTimeoutText.
template <class T, class Parser>
base::Expected<T, MessageParseError> command_exchange(SerialLink& link, std::string& buffer,
                                                      std::string_view command, char terminator,
                                                      Parser&& parser) {
  if (auto sent = send_command(link, command); !sent) return base::unexpected(std::move(sent).error());
  std::optional<T> reply;
  auto found = await_reply_line(link, buffer, terminator, kExchangeAttempts,
                                [&](std::string_view line) -> base::Expected<LineVerdict, MessageParseError> {
                                  ParseResult<T> parsed = parser(line);
                                  if (!parsed) return base::unexpected(std::move(parsed).error());
                                  if (!parsed->has_value()) return LineVerdict::Drop;
                                  reply = std::move(**parsed);
                                  return LineVerdict::Accept;
                                });
  if (!found) return base::unexpected(std::move(found).error());
  if (!*found) return base::unexpected(MessageParseError(IoError::timed_out(kExchangeTimeoutText)));
  return std::move(*reply);
}

// Several exchanges in a row on one port and buffer, stopping at the first failure, which it keeps:
//   ExchangeSequence ask(link, buffer, '\n');
//   ask(format_command("e", '\n'), parse_vornix_echo, [&](EchoMode v) { echo = v; });
//   if (ask.failed()) return base::unexpected(ask.take_failure());
class ExchangeSequence {
 public:
  ExchangeSequence(SerialLink& link, std::string& buffer, char terminator)
      : link_(link), buffer_(buffer), terminator_(terminator) {}

  // Runs the exchange unless an earlier one failed, and hands its value to `store`.
  template <class T, class Store>
  void operator()(std::string_view command, ParseResult<T> (*parser)(std::string_view), Store&& store) {
    if (failure_) return;
    base::Expected<T, MessageParseError> reply = command_exchange<T>(link_, buffer_, command, terminator_, parser);
    if (!reply) {
      failure_.emplace(std::move(reply).error());
      return;
    }
    store(std::move(*reply));
  }

  bool failed() const { return failure_.has_value(); }
  MessageParseError take_failure() { return std::move(*failure_); }

 private:
  SerialLink& link_;
  std::string& buffer_;
  char terminator_;
  std::optional<MessageParseError> failure_;
};

// The firmware-version reply: the rest of the line after `prefix`, which must be UTF-8.
ParseResult<std::string> parse_firmware_reply(std::string_view line, std::string_view prefix);

inline constexpr std::string_view kVornixFirmwarePrefix = "Vornix 3 ";
inline constexpr std::string_view kTeravaneFirmwarePrefix = "Teravane RF Receiver ";

// "v" with the kind's terminator; the caller drains and writes the terminator twice before.
base::Expected<std::string, MessageParseError> probe_vornix_v3_firmware(SerialLink& link, std::string& buffer);
base::Expected<std::string, MessageParseError> probe_lunet_v3_firmware(SerialLink& link, std::string& buffer);
base::Expected<std::string, MessageParseError> probe_lunet_v4_firmware(SerialLink& link, std::string& buffer);

}  // namespace orvek::devices
