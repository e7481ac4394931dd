/*
 * Reads the v3 receiver's reply texts into typed settings and asks it for its whole transmitter
 * list. A line without a parser's opening text is no match, so the parsers can be tried one after
 * another, while a bad value after a known opening is a failure, except for an empty delimiter.
 * The list query has two stages: it collects a type for every axis, then asks for the settings of
 * the programmed ones through these same parsers.
 */
#include "orvek/devices/lunet_v3/replies.h"

#include "orvek/devices/reply_matching.h"

namespace orvek::devices::lunet_v3 {
namespace {

using namespace replies;

constexpr char kMaxAxis = '8';
// Worded like the axis text of the position reader for this kind, so both give the same failure.
constexpr std::string_view kInvalidAxis = "Invalid Axis Index";

}  // namespace

// Each word is listed with and without its period, and both forms go with either opening.
ParseResult<EchoMode> parse_lunet_v3_echo(std::string_view line) {
  return parse_setting<EchoMode>(
      line, {"Echo Mode now set to ", "Echo Mode = "},
      {{"on", EchoMode::On}, {"on.", EchoMode::On}, {"off", EchoMode::Off}, {"off.", EchoMode::Off}},
      "Invalid Echo mode");
}

ParseResult<OutputMode> parse_lunet_v3_output_mode(std::string_view line) {
  const auto match = match_first(line, {"Output Mode now set to ", "Output Mode = "});
  if (!match) return no_match<OutputMode>();
  // Only the first byte of the value part counts.
  if (match->rest.empty() || match->rest[0] < '0' || match->rest[0] > '4') {
    return failed<OutputMode>("Invalid Output Mode");
  }
  // The byte is within '0' to '4' here, so "Output Mode = 3" gives code 3, while "5" or an empty
  // value has failed above.
  return matched(OutputMode{static_cast<std::uint8_t>(match->rest[0] - '0')});
}

ParseResult<char> parse_lunet_v3_delimiter(std::string_view line) {
  const auto match = match_first(line, {"Delimiter now set to ", "Delimiter = "});
  // An empty value is no match, not a failure as for the output mode, so the next parser gets the
  // line.
  if (!match || match->rest.empty()) return no_match<char>();
  // The spelled names are tested before the last return, which would turn both into '<'.
  if (match->rest == "<space>") return matched(' ');
  if (match->rest == "<tab>") return matched('\t');
  return matched(match->rest[0]);
}

ParseResult<RecordMarker> parse_lunet_v3_record_marker(std::string_view line) {
  return parse_setting<RecordMarker>(line, {"Marker Mode = ", "Marker Mode now set to "},
                                     {{"on", RecordMarker::On},
                                      {"on.", RecordMarker::On},
                                      {"off", RecordMarker::Off},
                                      {"off.", RecordMarker::Off}},
                                     "Invalid Record marker mode");
}

ParseResult<Terminator> parse_lunet_v3_terminator(std::string_view line) {
  return parse_setting<Terminator>(line, {"Terminator = ", "Terminator now set to "},
                                   {{"<CR/LF>", Terminator::CrLf},
                                    {"<CR>", Terminator::Cr},
                                    {"<LF/CR>", Terminator::LfCr},
                                    {"<CR/CR>", Terminator::CrCr},
                                    {";", Terminator::Semicolon},
                                    {"*", Terminator::Asterisk}},
                                   "Invalid Terminator mode");
}

ParseResult<RfChannel> parse_lunet_v3_rf_channel(std::string_view line) {
  const auto match = match_first(line, {"RF channel selection is ", "New RF channel being set to "});
  if (!match) return no_match<RfChannel>();
  const std::string_view value = match->rest;
  // A single digit with its period is tried first; the test after it covers 10 to 15.
  if (auto digit = digit_with_period(value, '9')) return matched(RfChannel{*digit});
  if (value.size() == 3 && value[0] == '1' && value[1] >= '0' && value[1] <= '5' && value[2] == '.') {
    // "12." gives 10 + '2' - '0' = 12. The period is required, and the length test comes first to
    // keep the index reads in range.
    return matched(RfChannel{static_cast<std::uint8_t>(10 + value[1] - '0')});
  }
  return failed<RfChannel>("Invalid Channel Selection");
}

ParseResult<AssociationMode> parse_lunet_v3_association(std::string_view line) {
  return parse_setting<AssociationMode>(
      line, {"Associate Transmitters (Learning) is "},
      {{"enabled.", AssociationMode::Enabled}, {"disabled.", AssociationMode::Disabled}}, "Association mode invalid");
}

// The \x01 stands where the reply has the axis number. The character after it must not be a hex
// digit, since the escape would take that in; here it is a blank.
ParseResult<AxisValue<Units>> parse_lunet_v3_units(std::string_view line) {
  return parse_axis_setting<Units>(
      line, {"Axis \x01 reports position in "}, kMaxAxis, kInvalidAxis,
      {{"MM.", Units::Millimetres}, {"Inches.", Units::Inches}, {"DRO defined units.", Units::DroDefined}},
      "Invalid Units Reported");
}

ParseResult<AxisValue<ScaleDirection>> parse_lunet_v3_scale_direction(std::string_view line) {
  return parse_axis_setting<ScaleDirection>(line, {"Scale direction for axis \x01 is "}, kMaxAxis, kInvalidAxis,
                                            {{"0", ScaleDirection{0}}, {"1", ScaleDirection{1}}},
                                            "Invalid Scale Direction Mode");
}

ParseResult<AxisValue<LongScaleUsage>> parse_lunet_v3_long_scale(std::string_view line) {
  return parse_axis_setting<LongScaleUsage>(
      line, {"Long scale operation for axis \x01 is "}, kMaxAxis, kInvalidAxis,
      {{"Enabled", LongScaleUsage::Enabled}, {"Disabled", LongScaleUsage::Disabled}}, "Invalid Long Scale Usage Mode");
}

// Both encoder numbers become Encoder, so which of the two it was is not kept.
ParseResult<AxisValue<TransmitterType>> parse_lunet_v3_transmitter_type(std::string_view line) {
  return parse_axis_setting<TransmitterType>(line, {"Axis \x01 "}, kMaxAxis, kInvalidAxis,
                                             {{"unprogrammed", TransmitterType::Unprogrammed},
                                              {"Encoder Type: 1", TransmitterType::Encoder},
                                              {"Encoder Type: 2", TransmitterType::Encoder},
                                              {"SPC Type", TransmitterType::Spc}},
                                             "Invalid Transmitter Type");
}

// All or nothing: a failure in either stage is returned and the entries gathered so far are given
// up.
base::Expected<TransmitterList, MessageParseError> query_lunet_v3_transmitters(SerialLink& link, std::string& buffer) {
  if (auto sent = send_command(link, format_command("l", kTerminator)); !sent) {
    return base::unexpected(std::move(sent).error());
  }
  // An empty slot means the axis has not reported yet, which is not the same as Unprogrammed.
  std::array<std::optional<TransmitterType>, kAxisCount> types{};
  std::size_t reported = 0;
  // A dropped line uses up an attempt, so the list needs at least kAxisCount of them, and repeated
  // or unrelated lines take from the rest.
  auto complete = await_reply_line(
      link, buffer, kTerminator, kTransmitterListAttempts,
      [&](std::string_view line) -> base::Expected<LineVerdict, MessageParseError> {
        auto parsed = parse_lunet_v3_transmitter_type(line);
        if (!parsed) return base::unexpected(std::move(parsed).error());
        if (!parsed->has_value()) return LineVerdict::Drop;
        auto& slot = types[(*parsed)->axis_index];
        // Tested before the store, so an axis reported twice counts once and cannot stand in for
        // one still to come.
        if (!slot) ++reported;
        slot = (*parsed)->value;  // a later line for the same axis replaces the earlier type
        return reported == kAxisCount ? LineVerdict::Accept : LineVerdict::Drop;
      });
  if (!complete) return base::unexpected(std::move(complete).error());
  // Running out of attempts is a parse error with its own text here, not the time-out IoError that
  // command_exchange gives.
  if (!*complete) return base::unexpected(MessageParseError::parse(kTransmitterListTimeoutText));

  TransmitterList list;
  ExchangeSequence ask(link, buffer, kTerminator);
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    // Holds a value, because the wait accepts only when each axis has reported.
    list[axis].type = *types[axis];
    // The type is stored before the skip, so an unprogrammed axis still has its entry but costs no
    // exchange.
    if (list[axis].type == TransmitterType::Unprogrammed) continue;
    // Commands count axes from 1, so index 0 is asked with "u 1".
    const unsigned n = static_cast<unsigned>(axis) + 1;
    AxisSettingsV3 settings;
    // After a failed exchange the following ones return at once and store nothing, so one check
    // after the three is enough.
    ask(format_command("u", n, kTerminator), parse_lunet_v3_units, [&](auto reply) { settings.units = reply.value; });
    ask(format_command("s", n, kTerminator), parse_lunet_v3_scale_direction,
        [&](auto reply) { settings.scale_direction = reply.value; });
    ask(format_command("g", n, kTerminator), parse_lunet_v3_long_scale,
        [&](auto reply) { settings.long_scale_usage = reply.value; });
    // Comes before the settings are copied, so a half-filled set does not reach the list. Taking
    // the failure moves it out, and the sequence is not used again after that.
    if (ask.failed()) return base::unexpected(ask.take_failure());
    list[axis].settings = settings;
  }
  return list;
}

}  // namespace orvek::devices::lunet_v3
