/*
 * Turns single reply lines into typed settings and runs the exchanges that read those settings
 * from the receiver. A parser first tests the fixed text of its line: other text is no match,
 * while the right text with a bad axis, slot or value is a failure with its own message. The
 * one-axis query pairs each command with its parser and a callback that stores the value, and the
 * eight-axis query repeats it for index 0 to 7 over the same link and buffer. Axis indexes count
 * from 0 in arguments and results, but from 1 in the text on the wire.
 */
#include "orvek/devices/lunet_v4/replies.h"

#include "orvek/devices/reply_matching.h"
#include "orvek/devices/setting_replies.h"
#include "orvek/devices/utf8.h"

namespace orvek::devices::lunet_v4 {
namespace {

using namespace replies;

// The highest axis as it appears in a reply, a character and not a number. It has to agree with
// kAxisCount, since the lists of axes hold that many entries.
constexpr char kMaxAxis = '8';
constexpr std::string_view kInvalidAxis = "Invalid axis index";

// One two-character hexadecimal field of the status reply.
struct StatusField {
  std::size_t offset;  // from the line's start
  // Each field carries its own three texts, so the failure tells which byte was bad and whether it
  // was cut off, not UTF-8 or not hexadecimal.
  std::string_view missing;
  std::string_view not_utf8;
  std::string_view not_hex;
};

// Reads one or two hexadecimal digits of either case, with an optional leading plus sign: "3F"
// gives 63 and "+5" gives 5, while "+" alone or a blank in the field gives nothing.
std::optional<std::uint8_t> hex_byte(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // The limit of two digits, counted after the plus sign, keeps the result at 255 or less, so the
  // narrowing cast at the end loses nothing.
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Earlier digits move up one hexadecimal place: for "3F", 0 * 16 + 3 = 3, then 3 * 16 + 15 =
    // 63.
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// Reads three fields at fixed places: the leading text is 13 bytes long, and each field takes two
// bytes plus one separator, hence 13, 16 and 19. "Axis Status: 01 00 01" gives 1, 0, 1. The
// separators are not compared with anything, and text after byte 20 is ignored. Fields are checked
// from left to right, so the first bad one decides the message.
ParseResult<AxisStatus> parse_axis_status(std::string_view line) {
  constexpr std::string_view kLeading = "Axis Status: ";
  if (!line.starts_with(kLeading)) return no_match<AxisStatus>();
  static constexpr StatusField kFields[] = {
      {13, "Status OK byte not present", "Status OK byte not valid UTF-8", "Status OK byte not valid hex"},
      {16, "Low battery byte not present", "Low battery byte not valid UTF-8", "Low battery byte not valid hex"},
      {19, "Connected byte not present", "Connected byte not valid UTF-8", "Connected byte not valid hex"},
  };
  std::uint8_t bytes[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const StatusField& field = kFields[i];
    // This test has to come before the substr call, which throws when its start lies beyond the
    // end of the line and returns a shorter piece when the line ends inside the field.
    if (line.size() < field.offset + 2) return failed<AxisStatus>(field.missing);
    const std::string_view text = line.substr(field.offset, 2);
    // A true result means malformed text. A two-byte character that fills the field passes here
    // and is then refused as not hexadecimal.
    if (check_utf8(text)) return failed<AxisStatus>(field.not_utf8);
    const auto value = hex_byte(text);
    if (!value) return failed<AxisStatus>(field.not_hex);
    bytes[i] = *value;
  }
  return matched(AxisStatus{bytes[0], bytes[1], bytes[2]});
}

ParseResult<EchoMode> parse_lunet_v4_echo(std::string_view line) { return parse_echo_reply(line, "Invalid Echo mode"); }

ParseResult<OutputMode> parse_lunet_v4_output_mode(std::string_view line) {
  return parse_output_mode_reply(line, "Invalid Output mode");
}

// A line with the "is now " text also starts with the "is " text. The longer one stands first, so
// that a search in list order leaves "2" as the code and not "now 2".
ParseResult<KeyboardOutput> parse_lunet_v4_keyboard_output(std::string_view line) {
  return parse_code<KeyboardOutput>(line, {"Keyboard output mode is now ", "Keyboard output mode is "}, '3',
                                    "Invalid Keyboard output mode");
}

ParseResult<Delimiter> parse_lunet_v4_delimiter(std::string_view line) {
  return parse_delimiter_reply(line, "Invalid Delimiter mode");
}

ParseResult<RecordMarker> parse_lunet_v4_record_marker(std::string_view line) {
  return parse_record_marker_reply(line, "Invalid Serial record mode");
}

ParseResult<Terminator> parse_lunet_v4_terminator(std::string_view line) {
  return parse_terminator_reply(line, "Invalid Terminator mode");
}

// The leading text already ends in a space, so the table entries that begin with another space
// accept a reply with two spaces before the unit, as in "position  in MM".
ParseResult<AxisValue<Units>> parse_lunet_v4_units(std::string_view line) {
  return parse_axis_setting<Units>(line, {"Axis \x01 reports position "}, kMaxAxis, kInvalidAxis,
                                   {{"in MM", Units::Millimetres},
                                    {" in MM", Units::Millimetres},
                                    {"in Inches", Units::Inches},
                                    {" in Inches", Units::Inches},
                                    {"by DRO defined", Units::DroDefined},
                                    {" by DRO defined", Units::DroDefined}},
                                   "Invalid units reported");
}

ParseResult<AxisValue<ScaleDirection>> parse_lunet_v4_scale_direction(std::string_view line) {
  return parse_axis_code<ScaleDirection>(line, "Scale direction for axis \x01 is ", kMaxAxis, kInvalidAxis, '1',
                                         "Invalid scale direction mode");
}

// Finds the axis by position, because two leading texts of different length are possible. In "Long
// scale operation for axis 3 is Enabled." the leading text is 30 bytes, so the axis is byte 30, "
// is " fills bytes 31 to 34 and the value starts at 35. With "ABS" in the text each position is
// four higher.
ParseResult<AxisValue<LongScaleUsage>> parse_lunet_v4_long_scale(std::string_view line) {
  using Result = AxisValue<LongScaleUsage>;
  constexpr std::string_view kShort = "Long scale operation for axis ";
  constexpr std::string_view kLong = "Long ABS scale operation for axis ";
  if (line.size() < kShort.size()) return no_match<Result>();
  std::size_t axis_at = 0;
  if (line.starts_with(kShort)) {
    axis_at = kShort.size();
  } else if (line.starts_with(kLong)) {
    axis_at = kLong.size();
  } else {
    return no_match<Result>();
  }
  // The text before the axis matched: from here a malformed line is a failure, not another reply.
  if (line.size() < axis_at + 5 || line.substr(axis_at + 1, 4) != " is ") {
    return failed<Result>("Failed to parse long scale usage");
  }
  // Reached only once " is " was found after the axis byte, so a line wrong in both places reports
  // the parse failure and not the axis.
  const auto axis = digit_index(line[axis_at], kMaxAxis);
  if (!axis) return failed<Result>(kInvalidAxis);
  if (auto value = lookup<LongScaleUsage>(line.substr(axis_at + 5), {{"Enabled.", LongScaleUsage::Enabled},
                                                                      {"Disabled.", LongScaleUsage::Disabled}})) {
    return matched(Result{*axis, *value});
  }
  return failed<Result>("Invalid long scale usage");
}

ParseResult<AxisValue<OutputPorts>> parse_lunet_v4_output_ports(std::string_view line) {
  return parse_axis_setting<OutputPorts>(line, {"Axis \x01 output port is: "}, kMaxAxis, kInvalidAxis,
                                         {{"Serial and Keyboard.", OutputPorts::SerialAndKeyboard},
                                          {"Serial Only.", OutputPorts::SerialOnly},
                                          {"Keyboard Only.", OutputPorts::KeyboardOnly}},
                                         "Invalid output ports");
}

ParseResult<AxisValue<LinearMultiplier>> parse_lunet_v4_linear_multiplier(std::string_view line) {
  using Result = AxisValue<LinearMultiplier>;
  // The minimum length also makes reading line[7] valid, the first byte after "Axis N ".
  if (line.size() < 28 || !line.starts_with("Axis ")) return no_match<Result>();
  // The eighth byte tells the "Scaler value" forms from the "linear multiplier value" forms.
  const auto match = line[7] == 'S'
                         ? match_first(line, {"Axis \x01 Scaler value is ", "Axis \x01 Scaler value now "})
                         : match_first(line, {"Axis \x01 linear multiplier value is ",
                                              "Axis \x01 linear multiplier value now "});
  // A line that stops right after its leading text counts as no match here, not as an invalid
  // multiplier.
  if (!match || match->rest.empty()) return no_match<Result>();
  const auto axis = digit_index(match->axis, kMaxAxis);
  if (!axis) return failed<Result>(kInvalidAxis);
  return read_multiplier(*axis, match->rest, "Invalid linear multiplier");
}

ParseResult<AxisValue<DisplayResolution>> parse_lunet_v4_display_resolution(std::string_view line) {
  return parse_axis_code<DisplayResolution>(line, "Axis \x01 Resolution is ", kMaxAxis, kInvalidAxis, '4',
                                            "Invalid display resolution");
}

// Handles two wordings that both carry an axis and a slot, marked \x01 and \x02 in the patterns.
// The axis is checked first, then the slot, then the value, so a line with several bad parts
// reports the leftmost kind in that order.
ParseResult<KeyboardDelimiterReply> parse_lunet_v4_keyboard_delimiter(std::string_view line) {
  using Result = KeyboardDelimiterReply;
  constexpr std::string_view kReportForm = "Keyboard Delimiter for axis \x01, index: \x02 is ";
  constexpr std::string_view kChangeForm = "Axis \x01 Keyboard Delimiter \x02 is now: ";
  // A long line starting with "K" can only be the report form; anything else only the change form.
  const auto match = (line.size() >= kReportForm.size() && line.starts_with('K')) ? match_pattern(line, kReportForm)
                                                                                    : match_pattern(line, kChangeForm);
  if (!match) return no_match<Result>();
  const auto axis = digit_index(match->axis, kMaxAxis);
  if (!axis) return failed<Result>(kInvalidAxis);
  const auto slot = digit_index(match->slot, '3');
  if (!slot) return failed<Result>("Invalid keyboard delimiter index");
  if (auto value = lookup<KeyboardDelimiter>(match->rest, {{"No delimiter.", KeyboardDelimiter::None},
                                                           {"<TAB>.", KeyboardDelimiter::Tab},
                                                           {"<SPACE>.", KeyboardDelimiter::Space},
                                                           {",.", KeyboardDelimiter::Comma},
                                                           {"<ARROW_RIGHT>.", KeyboardDelimiter::RightArrow},
                                                           {"<ARROW_LEFT>.", KeyboardDelimiter::LeftArrow},
                                                           {"<ARROW_UP>.", KeyboardDelimiter::UpArrow},
                                                           {"<ARROW_DOWN>.", KeyboardDelimiter::DownArrow},
                                                           {"<ENTER>.", KeyboardDelimiter::Enter}})) {
    return matched(Result{*axis, *slot, *value});
  }
  return failed<Result>("Invalid keyboard delimiter");
}

// Takes zero-based indexes and writes one-based numbers: axis index 2 with slot index 0 gives "kd
// 3 1" and the terminator.
std::string format_keyboard_delimiter_query(std::uint8_t axis_index, std::uint8_t slot_index) {
  const char slot = slot_index == 1 ? '2' : slot_index == 2 ? '3' : '1';
  std::string command = "kd " + std::to_string(axis_index + 1u) + " ";
  command.push_back(slot);
  command.push_back(kTerminator);
  return command;
}

// Runs nine exchanges, six single settings and three keyboard delimiters, through one sequence
// object. The callbacks keep only the value of a reply; the axis it names is not compared with the
// one asked.
base::Expected<AxisSettingsV4, MessageParseError> query_lunet_v4_axis_settings(SerialLink& link, std::string& buffer,
                                                                             std::uint8_t axis_index) {
  const unsigned n = axis_index + 1u;
  AxisSettingsV4 settings;
  ExchangeSequence ask(link, buffer, kTerminator);
  ask(format_command("u", n, kTerminator), parse_lunet_v4_units, [&](auto reply) { settings.units = reply.value; });
  ask(format_command("s", n, kTerminator), parse_lunet_v4_scale_direction,
      [&](auto reply) { settings.scale_direction = reply.value; });
  ask(format_command("g", n, kTerminator), parse_lunet_v4_long_scale,
      [&](auto reply) { settings.long_scale_usage = reply.value; });
  ask(format_command("op", n, kTerminator), parse_lunet_v4_output_ports,
      [&](auto reply) { settings.output_ports = reply.value; });
  // The reply's value is itself a small struct, so the number is one member deeper than in the
  // other callbacks.
  ask(format_command("lm", n, kTerminator), parse_lunet_v4_linear_multiplier,
      [&](auto reply) { settings.linear_multiplier = reply.value.value; });
  ask(format_command("dr", n, kTerminator), parse_lunet_v4_display_resolution,
      [&](auto reply) { settings.display_resolution = reply.value; });
  for (std::uint8_t slot = 0; slot < kKeyboardDelimiterSlots; ++slot) {
    // The slot in the reply is only range-checked: the answer fills the slot that was asked.
    ask(format_keyboard_delimiter_query(axis_index, slot), parse_lunet_v4_keyboard_delimiter,
        [&](auto reply) { settings.keyboard_delimiters[slot] = reply.value; });
  }
  // Failure is looked at once, after the last question, and must be tested before returning:
  // settings may by then be only partly filled, with defaults in the rest.
  if (ask.failed()) return base::unexpected(ask.take_failure());
  return settings;
}

// A full run makes 72 exchanges, nine for each axis. The index in the array is the only record of
// which axis an entry belongs to, so the order must be kept.
base::Expected<AxisSettingsList, MessageParseError> query_lunet_v4_all_axes(SerialLink& link, std::string& buffer) {
  AxisSettingsList axes;
  for (std::uint8_t axis = 0; axis < kAxisCount; ++axis) {
    auto settings = query_lunet_v4_axis_settings(link, buffer, axis);
    if (!settings) return base::unexpected(std::move(settings).error());
    axes[axis] = *settings;
  }
  return axes;
}

}  // namespace orvek::devices::lunet_v4
