// The setting replies that the multiplexer v3 and the receiver v4 word alike, leading texts and
// values: echo, output mode, delimiter, record marker and terminator. Only the failure text of a
// reply whose value is not one of the table's differs between the two, and each kind passes its own.
#pragma once

#include <string_view>

#include "orvek/devices/exchange.h"
#include "orvek/devices/settings.h"

namespace orvek::devices::replies {

ParseResult<EchoMode> parse_echo_reply(std::string_view line, std::string_view failure);
ParseResult<OutputMode> parse_output_mode_reply(std::string_view line, std::string_view failure);
ParseResult<Delimiter> parse_delimiter_reply(std::string_view line, std::string_view failure);
ParseResult<RecordMarker> parse_record_marker_reply(std::string_view line, std::string_view failure);
ParseResult<Terminator> parse_terminator_reply(std::string_view line, std::string_view failure);

}  // namespace orvek::devices::replies
