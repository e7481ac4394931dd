// Byte-comparison helpers shared by the device kinds' reply parsers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "orvek/devices/errors.h"
#include "orvek/devices/exchange.h"
#include "orvek/devices/settings.h"

namespace orvek::devices::replies {

// Placeholders inside a leading-text pattern: the axis character and the slot character.
inline constexpr char kAxisMark = '\x01';
inline constexpr char kSlotMark = '\x02';

// Whether `line` starts with `pattern`, every fixed byte equal.
struct PatternMatch {
  char axis = 0;
  char slot = 0;
  std::string_view rest;  // everything after the leading text
};
std::optional<PatternMatch> match_pattern(std::string_view line, std::string_view pattern);
// The first of the patterns, in order, that the line starts with.
std::optional<PatternMatch> match_first(std::string_view line, std::initializer_list<std::string_view> patterns);

// '1'..max → 0..; anything else nullopt.
std::optional<std::uint8_t> digit_index(char c, char max);

// A value part that is exactly one digit from '0' to `max` and a period.
std::optional<std::uint8_t> digit_with_period(std::string_view value, char max);

template <class T>
std::optional<T> lookup(std::string_view value, std::initializer_list<std::pair<std::string_view, T>> table) {
  for (const auto& [text, result] : table) {
    if (value == text) return result;
  }
  return std::nullopt;
}

template <class T>
ParseResult<T> no_match() {
  return std::optional<T>{};
}
template <class T>
ParseResult<T> matched(T value) {
  return std::optional<T>(std::move(value));
}
template <class T>
ParseResult<T> failed(std::string_view fixed_text) {
  return base::unexpected(MessageParseError::parse(fixed_text));
}

// The common shape of a reply: one of the leading texts, then a value part looked up in `table`,
// else `failure`. Leading texts may hold the axis mark; an axis outside '1'..max_axis fails with
// `axis_failure` before the value is looked at.
template <class T>
ParseResult<T> parse_setting(std::string_view line, std::initializer_list<std::string_view> leading,
                             std::initializer_list<std::pair<std::string_view, T>> table,
                             std::string_view failure) {
  const auto match = match_first(line, leading);
  if (!match) return no_match<T>();
  if (auto value = lookup(match->rest, table)) return matched(*value);
  return failed<T>(failure);
}

template <class T>
ParseResult<AxisValue<T>> parse_axis_setting(std::string_view line, std::initializer_list<std::string_view> leading,
                                             char max_axis, std::string_view axis_failure,
                                             std::initializer_list<std::pair<std::string_view, T>> table,
                                             std::string_view failure) {
  const auto match = match_first(line, leading);
  if (!match) return no_match<AxisValue<T>>();
  const auto axis = digit_index(match->axis, max_axis);
  if (!axis) return failed<AxisValue<T>>(axis_failure);
  if (auto value = lookup(match->rest, table)) return matched(AxisValue<T>{*axis, *value});
  return failed<AxisValue<T>>(failure);
}

// A digit-and-period code reply ("3." → 3) without an axis.
template <class T>
ParseResult<T> parse_code(std::string_view line, std::initializer_list<std::string_view> leading, char max,
                          std::string_view failure) {
  const auto match = match_first(line, leading);
  if (!match) return no_match<T>();
  if (auto code = digit_with_period(match->rest, max)) return matched(T{*code});
  return failed<T>(failure);
}

template <class T>
ParseResult<AxisValue<T>> parse_axis_code(std::string_view line, std::string_view leading, char max_axis,
                                          std::string_view axis_failure, char max, std::string_view failure) {
  const auto match = match_pattern(line, leading);
  if (!match) return no_match<AxisValue<T>>();
  const auto axis = digit_index(match->axis, max_axis);
  if (!axis) return failed<AxisValue<T>>(axis_failure);
  if (auto code = digit_with_period(match->rest, max)) return matched(AxisValue<T>{*axis, T{*code}});
  return failed<AxisValue<T>>(failure);
}

// The number of a linear-multiplier reply: the text between the leading text and the final byte
// (the reply's period, not looked at), read with parse_device_float and kept only inside (0.1, 5.0).
ParseResult<AxisValue<LinearMultiplier>> read_multiplier(std::uint8_t axis, std::string_view after_leading,
                                                        std::string_view range_failure);

}  // namespace orvek::devices::replies
