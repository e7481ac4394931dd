/*
 * Turns single reply lines into typed settings, and asks a device for the settings of one axis.
 * Each parser has three outcomes: no match when the line is some other message, a value, or a
 * failure with fixed text when the leading text fits but the axis or value does not.
 * query_vornix_v3_settings pairs each command with its parser in one ExchangeSequence and gives
 * back either the settings or the failure. Axes are counted from 1 on the wire and from 0 in the
 * results.
 */
#include "orvek/devices/vornix_v3/replies.h"

#include "orvek/devices/reply_matching.h"
#include "orvek/devices/setting_replies.h"

namespace orvek::devices::vornix_v3 {
namespace {

using namespace replies;

// A character, not a count: digit_index compares it with the reply's byte, so '1' to '3' become
// indices 0 to 2.
constexpr char kMaxAxis = '3';
constexpr std::string_view kInvalidAxis = "Invalid axis index";
constexpr std::string_view kStatusLeading = "Axis Status: ";

}  // namespace

ParseResult<std::uint8_t> parse_vornix_axis_status(std::string_view line) {
  // Lines that do not start this way are left to other parsers. "Axis Status: 5" goes on and gives
  // 5.
  if (!line.starts_with(kStatusLeading)) return no_match<std::uint8_t>();
  // Only the first byte counts: the status is one decimal digit, not a bit field. A trimmed line
  // cannot end in the leading text's blank, so the byte is there.
  const auto byte = static_cast<unsigned char>(line[kStatusLeading.size()]);
  // A byte of 0x80 or above is not ASCII and gets its own failure text; it has to be tested first,
  // since the digit test below would catch it too.
  if (byte >= 0x80) return failed<std::uint8_t>("Invalid UTF-8 in axis status");
  if (byte < '0' || byte > '9') return failed<std::uint8_t>("Invalid u8 in axis status");
  return matched(static_cast<std::uint8_t>(byte - '0'));
}

ParseResult<EchoMode> parse_vornix_echo(std::string_view line) { return parse_echo_reply(line, "Invalid echo mode"); }

ParseResult<OutputMode> parse_vornix_output_mode(std::string_view line) {
  return parse_output_mode_reply(line, "Invalid Output Mode");
}

ParseResult<Delimiter> parse_vornix_delimiter(std::string_view line) {
  return parse_delimiter_reply(line, "Invalid Delimiter");
}

ParseResult<RecordMarker> parse_vornix_record_marker(std::string_view line) {
  return parse_record_marker_reply(line, "Invalid Serial Record Marker Mode");
}

ParseResult<Terminator> parse_vornix_terminator(std::string_view line) {
  return parse_terminator_reply(line, "Invalid Terminator Mode");
}

ParseResult<AxisValue<Units>> parse_vornix_units(std::string_view line) {
  // The \x01 is kAxisMark. The blank after it also ends the hex escape; a following letter from a
  // to f would be swallowed into it.
  return parse_axis_setting<Units>(line, {"Axis \x01 reports position "}, kMaxAxis, kInvalidAxis,
                                   {{"in MM", Units::Millimetres},
                                    {" in MM", Units::Millimetres},
                                    {"in Inches", Units::Inches},
                                    {" in Inches", Units::Inches}},
                                   "Invalid Units Reported");
}

ParseResult<AxisValue<ScaleDirection>> parse_vornix_scale_direction(std::string_view line) {
  // Codes 0 and 1 are accepted: "Scale direction for axis 2 is 1." gives axis index 1 and code 1.
  return parse_axis_code<ScaleDirection>(line, "Scale direction for axis \x01 is ", kMaxAxis, kInvalidAxis, '1',
                                         "Invalid Scale Direction Mode");
}

ParseResult<AxisValue<LongScaleUsage>> parse_vornix_long_scale(std::string_view line) {
  return parse_axis_setting<LongScaleUsage>(
      line, {"Long ABS scale operation for axis \x01 is "}, kMaxAxis, kInvalidAxis,
      {{"Enabled.", LongScaleUsage::Enabled}, {"Disabled.", LongScaleUsage::Disabled}}, "Invalid Long Scale Usage");
}

ParseResult<AxisValue<LinearMultiplier>> parse_vornix_linear_multiplier(std::string_view line) {
  using Result = AxisValue<LinearMultiplier>;
  // The leading texts are 34 and 35 bytes long, so 39 leaves at least five or four bytes for
  // number and period. "Axis 1 linear multiplier value is 1.5." has 38 bytes and is no match, not
  // a failure; the same value after "now" has 39 and is read.
  if (line.size() < 39) return no_match<Result>();
  const auto match = match_first(line, {"Axis \x01 linear multiplier value is ", "Axis \x01 linear multiplier value now "});
  if (!match) return no_match<Result>();
  const auto axis = digit_index(match->axis, kMaxAxis);
  // The axis is checked before the number, so a line with both wrong reports the axis.
  if (!axis) return failed<Result>(kInvalidAxis);
  return read_multiplier(*axis, match->rest, "Invalid Linear Multiplier");
}

ParseResult<AxisValue<DisplayResolution>> parse_vornix_display_resolution(std::string_view line) {
  // The highest code differs by setting: 0 to 4 here, 0 to 3 for the sensitivity below.
  return parse_axis_code<DisplayResolution>(line, "Axis \x01 Resolution is ", kMaxAxis, kInvalidAxis, '4',
                                            "Invalid Display Resolution");
}

ParseResult<AxisValue<EncoderSensitivity>> parse_vornix_encoder_sensitivity(std::string_view line) {
  return parse_axis_code<EncoderSensitivity>(line, "Axis \x01 Sensitivity is ", kMaxAxis, kInvalidAxis, '3',
                                             "Invalid Encoder Sensitivity Mode");
}

base::Expected<AxisSettingsMux, MessageParseError> query_vornix_v3_settings(SerialLink& link, std::string& buffer,
                                                                          std::uint8_t axis_index) {
  // The commands count axes from 1, so index 0 asks for axis 1. The sum is unsigned, so it does
  // not wrap at 255 as a byte would.
  const unsigned n = axis_index + 1u;
  AxisSettingsMux settings;
  // The sequence works on the caller's link and receive buffer, and its callbacks write into the
  // local settings, which therefore must be declared before it.
  ExchangeSequence ask(link, buffer, kTerminator);
  ask(format_command("u", n, kTerminator), parse_vornix_units, [&](auto reply) { settings.units = reply.value; });
  ask(format_command("s", n, kTerminator), parse_vornix_scale_direction,
      [&](auto reply) { settings.scale_direction = reply.value; });
  ask(format_command("g", n, kTerminator), parse_vornix_long_scale,
      [&](auto reply) { settings.long_scale_usage = reply.value; });
  // The first value unwraps AxisValue, the second LinearMultiplier; this setting is stored as the
  // bare number, the others as their own types.
  ask(format_command("lm", n, kTerminator), parse_vornix_linear_multiplier,
      [&](auto reply) { settings.linear_multiplier = reply.value.value; });
  ask(format_command("dr", n, kTerminator), parse_vornix_display_resolution,
      [&](auto reply) { settings.display_resolution = reply.value; });
  ask(format_command("es", n, kTerminator), parse_vornix_encoder_sensitivity,
      [&](auto reply) { settings.encoder_sensitivity = reply.value; });
  // The failure is looked at once, after the last question. Settings gathered before it are
  // dropped, so a caller does not receive a partly filled result.
  if (ask.failed()) return base::unexpected(ask.take_failure());
  return settings;
}

}  // namespace orvek::devices::vornix_v3
