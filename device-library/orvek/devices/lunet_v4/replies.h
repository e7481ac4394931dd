// The wireless receiver v4: up to eight radio-linked axes ("1" to "8"), lines ended by a line feed
// both ways. Its reply parsers, the settings query of one axis and of all eight.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvek/devices/exchange.h"
#include "orvek/devices/settings.h"

namespace orvek::devices::lunet_v4 {

inline constexpr char kTerminator = kLineFeed;
inline constexpr std::size_t kAxisCount = 8;
inline constexpr std::size_t kKeyboardDelimiterSlots = 3;

enum class OutputPorts : std::uint8_t { SerialAndKeyboard, SerialOnly, KeyboardOnly };
enum class KeyboardDelimiter : std::uint8_t {
  None, Tab, Space, Comma, RightArrow, LeftArrow, UpArrow, DownArrow, Enter,
};

struct KeyboardOutput {
  std::uint8_t code = 0;
  friend bool operator==(const KeyboardOutput&, const KeyboardOutput&) = default;
};

// The three status bytes: status OK, low battery, connected.
struct AxisStatus {
  std::uint8_t status_ok = 0;
  std::uint8_t low_battery = 0;
  std::uint8_t connected = 0;
  friend bool operator==(const AxisStatus&, const AxisStatus&) = default;
};

struct KeyboardDelimiterReply {
  std::uint8_t axis_index = 0;
  std::uint8_t slot_index = 0;  // 0..2 for the slots "1".."3"
  KeyboardDelimiter value = KeyboardDelimiter::None;
  friend bool operator==(const KeyboardDelimiterReply&, const KeyboardDelimiterReply&) = default;
};

// The settings of one axis; its place in the list of eight names the axis.
struct AxisSettingsV4 {
  double linear_multiplier = 1.0;
  std::array<KeyboardDelimiter, kKeyboardDelimiterSlots> keyboard_delimiters{};  // slots 1, 2, 3
  DisplayResolution display_resolution;
  Units units = Units::Millimetres;
  OutputPorts output_ports = OutputPorts::SerialOnly;
  ScaleDirection scale_direction;
  LongScaleUsage long_scale_usage = LongScaleUsage::Disabled;
  friend bool operator==(const AxisSettingsV4&, const AxisSettingsV4&) = default;
};
using AxisSettingsList = std::array<AxisSettingsV4, kAxisCount>;

ParseResult<AxisStatus> parse_axis_status(std::string_view line);
ParseResult<EchoMode> parse_lunet_v4_echo(std::string_view line);
ParseResult<OutputMode> parse_lunet_v4_output_mode(std::string_view line);
ParseResult<KeyboardOutput> parse_lunet_v4_keyboard_output(std::string_view line);
ParseResult<Delimiter> parse_lunet_v4_delimiter(std::string_view line);
ParseResult<RecordMarker> parse_lunet_v4_record_marker(std::string_view line);
ParseResult<Terminator> parse_lunet_v4_terminator(std::string_view line);
ParseResult<AxisValue<Units>> parse_lunet_v4_units(std::string_view line);
ParseResult<AxisValue<ScaleDirection>> parse_lunet_v4_scale_direction(std::string_view line);
ParseResult<AxisValue<LongScaleUsage>> parse_lunet_v4_long_scale(std::string_view line);
ParseResult<AxisValue<OutputPorts>> parse_lunet_v4_output_ports(std::string_view line);
ParseResult<AxisValue<LinearMultiplier>> parse_lunet_v4_linear_multiplier(std::string_view line);
ParseResult<AxisValue<DisplayResolution>> parse_lunet_v4_display_resolution(std::string_view line);
ParseResult<KeyboardDelimiterReply> parse_lunet_v4_keyboard_delimiter(std::string_view line);

// "kd <axis number> <slot>\n"; slot index 1 → "2", 2 → "3", any other → "1".
std::string format_keyboard_delimiter_query(std::uint8_t axis_index, std::uint8_t slot_index);

// "u", "s", "g", "op", "lm", "dr" and "kd" for slots 1..3 of axis index 0..7; the first failure ends it.
base::Expected<AxisSettingsV4, MessageParseError> query_lunet_v4_axis_settings(SerialLink& link, std::string& buffer,
                                                                             std::uint8_t axis_index);
// Axes 1 to 8 in order; the first failure ends it and no records are returned.
base::Expected<AxisSettingsList, MessageParseError> query_lunet_v4_all_axes(SerialLink& link, std::string& buffer);

}  // namespace orvek::devices::lunet_v4
