/*
 * Splits a device's reply line into a leading text and the value part behind it, and reads the
 * small numbers found there. match_first tries match_pattern on each candidate; the parsers then
 * pass the captured axis character to digit_index and the rest to a table lookup,
 * digit_with_period or read_multiplier. PatternMatch::rest is a view into the line, so the line's
 * bytes must outlive it.
 */
#include "orvek/devices/reply_matching.h"

namespace orvek::devices::replies {

std::optional<PatternMatch> match_pattern(std::string_view line, std::string_view pattern) {
  if (line.size() < pattern.size()) return std::nullopt;
  PatternMatch match;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A mark takes whatever byte stands in its place. The range is left to the caller, so an axis
    // character of '9' still matches here and is refused later by digit_index.
    if (pattern[i] == kAxisMark) {
      match.axis = line[i];
    } else if (pattern[i] == kSlotMark) {
      match.slot = line[i];
    } else if (pattern[i] != line[i]) {
      return std::nullopt;
    }
  }
  match.rest = line.substr(pattern.size());
  return match;
}

std::optional<PatternMatch> match_first(std::string_view line, std::initializer_list<std::string_view> patterns) {
  for (std::string_view pattern : patterns) {
    if (auto match = match_pattern(line, pattern)) return match;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> digit_index(char c, char max) {
  if (c < '1' || c > max) return std::nullopt;
  return static_cast<std::uint8_t>(c - '1');
}

std::optional<std::uint8_t> digit_with_period(std::string_view value, char max) {
  if (value.size() != 2 || value[1] != '.' || value[0] < '0' || value[0] > max) return std::nullopt;
  return static_cast<std::uint8_t>(value[0] - '0');
}

ParseResult<AxisValue<LinearMultiplier>> read_multiplier(std::uint8_t axis, std::string_view after_leading,
                                                        std::string_view range_failure) {
  using Result = AxisValue<LinearMultiplier>;
  // Drops the final byte, so "1.05." gives "1.05"; an empty value part stays empty and goes to
  // parse_device_float like that.
  const std::string_view number = after_leading.substr(0, after_leading.empty() ? 0 : after_leading.size() - 1);
  base::Expected<double, MessageParseError> value = parse_device_float(number);
  if (!value) return base::unexpected(std::move(value).error());
  // Written so that NaN fails too.
  if (!(*value > 0.1 && *value < 5.0)) return failed<Result>(range_failure);
  return matched(Result{axis, LinearMultiplier{*value}});
}

}  // namespace orvek::devices::replies
