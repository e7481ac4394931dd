// The multiplexer v3: up to three axes ("1" to "3"), lines ended by a line feed both ways. Its
// reply parsers (one trimmed line → value, no match, or a SerialParseError) and the settings query
// of one axis.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvek/devices/exchange.h"
#include "orvek/devices/settings.h"

namespace orvek::devices::vornix_v3 {

inline constexpr char kTerminator = kLineFeed;
inline constexpr std::size_t kAxisCount = 3;

struct EncoderSensitivity {
  std::uint8_t code = 0;
  friend bool operator==(const EncoderSensitivity&, const EncoderSensitivity&) = default;
};

// The six settings of one axis; its place in the connection's list names the axis.
struct AxisSettingsMux {
  double linear_multiplier = 1.0;
  DisplayResolution display_resolution;
  EncoderSensitivity encoder_sensitivity;
  Units units = Units::Millimetres;
  ScaleDirection scale_direction;
  LongScaleUsage long_scale_usage = LongScaleUsage::Disabled;
  friend bool operator==(const AxisSettingsMux&, const AxisSettingsMux&) = default;
};

ParseResult<std::uint8_t> parse_vornix_axis_status(std::string_view line);
ParseResult<EchoMode> parse_vornix_echo(std::string_view line);
ParseResult<OutputMode> parse_vornix_output_mode(std::string_view line);
ParseResult<Delimiter> parse_vornix_delimiter(std::string_view line);
ParseResult<RecordMarker> parse_vornix_record_marker(std::string_view line);
ParseResult<Terminator> parse_vornix_terminator(std::string_view line);
ParseResult<AxisValue<Units>> parse_vornix_units(std::string_view line);
ParseResult<AxisValue<ScaleDirection>> parse_vornix_scale_direction(std::string_view line);
ParseResult<AxisValue<LongScaleUsage>> parse_vornix_long_scale(std::string_view line);
ParseResult<AxisValue<LinearMultiplier>> parse_vornix_linear_multiplier(std::string_view line);
ParseResult<AxisValue<DisplayResolution>> parse_vornix_display_resolution(std::string_view line);
ParseResult<AxisValue<EncoderSensitivity>> parse_vornix_encoder_sensitivity(std::string_view line);

// "u", "s", "g", "lm", "dr", "es" for axis index 0..2, in that order; the first failure ends it.
// A reply's axis is only range-checked, so a report about another axis answers the question asked.
base::Expected<AxisSettingsMux, MessageParseError> query_vornix_v3_settings(SerialLink& link, std::string& buffer,
                                                                          std::uint8_t axis_index);

}  // namespace orvek::devices::vornix_v3
