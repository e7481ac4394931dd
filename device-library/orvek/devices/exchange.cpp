/*
 * Provides the text side of talking to a device: building and sending commands, collecting reply
 * lines and parsing numbers and firmware replies. Received bytes gather in a buffer owned by the
 * caller, which outlives a single call, so a half-received line or bytes behind a reply are still
 * there for the next one. Each line is trimmed and shown to a visitor that accepts it, passes over
 * it or fails. Failures travel as MessageParseError values, whether they come from the link or
 * from the text.
 */
#include "orvek/devices/exchange.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "orvek/devices/utf8.h"

namespace orvek::devices {
namespace {

// Only `text` is folded, so `lower_word` must already be lower case. Folding covers ASCII letters
// and does not depend on the locale.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (without its sign) has the decimal grammar; `exponent_at` is where "e" starts.
bool is_decimal_number(std::string_view text, std::size_t& exponent_at) {
  std::size_t i = 0;
  // Counts digits on both sides of the point, so "5." and ".5" pass while "." and the empty text
  // fail. `exponent_at` is written only once a digit was found.
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  exponent_at = i;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Rejects an exponent without digits, such as "1e" or "1e+".
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

// The value of a decimal text that from_chars found out of range: infinity or zero. The sign of
// the decimal exponent of the first significant digit tells which.
double out_of_range_value(std::string_view mantissa, std::string_view exponent_text) {
  const std::size_t point = mantissa.find('.');
  std::string_view integer = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  // Counts the integer digits left after the leading zeros: "1e400" gives 1, and 1 + 400 is
  // positive, so the result is infinity.
  auto magnitude = static_cast<long long>(integer.size());
  // Without integer digits, the zeros after the point count negatively: "0.001e-400" gives -2, and
  // -2 - 400 yields zero. A non-zero digit must exist in the fraction; a value of zero is in range
  // and does not come here.
  if (integer.empty()) magnitude = -static_cast<long long>(fraction.find_first_not_of('0'));
  long long exponent = 0;
  std::string_view digits = exponent_text.empty() ? exponent_text : exponent_text.substr(1);
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // The cap keeps a very long exponent from overflowing: a step computes at most ten times the cap
  // plus 9, which fits in a long long.
  for (char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
  if (negative) exponent = -exponent;
  return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

// The vertical tab is not in this set, unlike in std::isspace.
bool is_line_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_leading_whitespace(std::string_view text) {
  while (!text.empty() && is_line_whitespace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_trailing_whitespace(std::string_view text) {
  while (!text.empty() && is_line_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

// Returns a view into the given text, so the result lives no longer than that text; whitespace
// inside the line is kept.
std::string_view trim_line(std::string_view text) { return trim_trailing_whitespace(trim_leading_whitespace(text)); }

std::string format_command(std::string_view word, char terminator) {
  std::string command(word);
  command.push_back(terminator);
  return command;
}

// The word "r" with argument 3 and a line feed gives "r 3\n".
std::string format_command(std::string_view word, unsigned argument, char terminator) {
  std::string command(word);
  command.push_back(' ');
  command += std::to_string(argument);
  command.push_back(terminator);
  return command;
}

base::Expected<double, MessageParseError> parse_device_float(std::string_view text) {
  // Checked before the grammar, so that broken bytes are reported with their position instead of
  // as an invalid number.
  if (auto bad = check_utf8(text)) return base::unexpected(MessageParseError::not_utf8(text, *bad));
  bool negative = false;
  std::string_view body = text;
  // The sign is taken off here because from_chars does not accept a leading plus, and because the
  // grammar check expects none. A second sign, as in "+-1", then fails that check.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  double value = 0.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    std::size_t exponent_at = 0;
    // from_chars alone would stop at the first unfit character and report success for "12abc";
    // this check demands that the whole text is a number.
    if (!is_decimal_number(body, exponent_at)) return base::unexpected(MessageParseError::parse(kInvalidFloatText));
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                           std::chars_format::general);
    // from_chars leaves `value` untouched in this case, so without this branch both a huge and a
    // tiny number would come out as 0.
    if (ec == std::errc::result_out_of_range) {
      value = out_of_range_value(body.substr(0, exponent_at), body.substr(exponent_at));
    } else if (ec != std::errc() || end != body.data() + body.size()) {
      return base::unexpected(MessageParseError::parse(kInvalidFloatText));
    }
  }
  // Applying the sign last also covers infinity and makes "-0" a negative zero.
  return negative ? -value : value;
}

base::Expected<void, MessageParseError> send_command(SerialLink& link, std::string_view command) {
  if (auto written = link.write_all(command); !written) return base::unexpected(MessageParseError(std::move(written).error()));
  if (auto flushed = link.flush(); !flushed) return base::unexpected(MessageParseError(std::move(flushed).error()));
  return {};
}

// Throws away bytes left from earlier traffic, so that they are not taken for the next reply. A
// read error is dropped too; the caller notices it only through its own next call on the link.
void drain(SerialLink& link, std::string& buffer) {
  (void)link.read_until_silence(buffer);
  buffer.clear();
}

// Gives true once the visitor accepts a line and false when the attempts run out; a read error or
// a visitor error ends the wait at once.
base::Expected<bool, MessageParseError> await_reply_line(SerialLink& link, std::string& buffer,
                                                         char terminator, int attempts,
                                                         const ReplyLineVisitor& visit) {
  // An attempt reads once and consumes at most one line, even if several are buffered. With
  // "a\nb\n" received at once, "b" is seen in the second attempt, so `attempts` also limits how
  // many unrelated lines may precede the reply.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (auto read = link.read_until_silence(buffer); !read) {
      return base::unexpected(MessageParseError(std::move(read).error()));
    }
    const std::size_t end = buffer.find(terminator);
    if (end == std::string::npos) {
      // An endless line can never be the reply: drop it so the buffer cannot fill up.
      if (buffer.size() > kMaxLineLength) buffer.clear();
      // An unfinished line within the limit stays in the buffer and can be completed by the next
      // read.
      continue;
    }
    // The line is a view into `buffer`, so it must be visited before the erase below, and a
    // visitor must copy whatever it wants to keep.
    const std::string_view line = trim_line(std::string_view(buffer).substr(0, end + 1));
    base::Expected<LineVerdict, MessageParseError> verdict = visit(line);
    if (!verdict) return base::unexpected(std::move(verdict).error());
    // Removes the line and its terminator but nothing behind them. A visitor error returns before
    // this point and leaves the line in the buffer.
    buffer.erase(0, end + 1);
    if (*verdict == LineVerdict::Accept) return true;
  }
  return false;
}

// An empty optional means that the line is something else and waiting may go on; an error means
// that the prefix matched but the rest is not UTF-8. A line equal to the prefix counts as a reply
// with an empty version.
ParseResult<std::string> parse_firmware_reply(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::optional<std::string>{};
  const std::string_view version = line.substr(prefix.size());
  if (auto bad = check_utf8(version)) return base::unexpected(MessageParseError::not_utf8(version, *bad));
  return std::optional<std::string>(std::string(version));
}

namespace {

// The command word is the same for all three probes; just the terminator and the expected prefix
// tell them apart.
base::Expected<std::string, MessageParseError> probe(SerialLink& link, std::string& buffer, char terminator,
                                                     std::string_view prefix) {
  return command_exchange<std::string>(link, buffer, format_command("v", terminator), terminator,
                                       [prefix](std::string_view line) { return parse_firmware_reply(line, prefix); });
}

}  // namespace

base::Expected<std::string, MessageParseError> probe_vornix_v3_firmware(SerialLink& link, std::string& buffer) {
  return probe(link, buffer, kLineFeed, kVornixFirmwarePrefix);
}

base::Expected<std::string, MessageParseError> probe_lunet_v3_firmware(SerialLink& link, std::string& buffer) {
  return probe(link, buffer, kCarriageReturn, kTeravaneFirmwarePrefix);
}

// Differs from the receiver v3 probe in the terminator alone.
base::Expected<std::string, MessageParseError> probe_lunet_v4_firmware(SerialLink& link, std::string& buffer) {
  return probe(link, buffer, kLineFeed, kTeravaneFirmwarePrefix);
}

}  // namespace orvek::devices
