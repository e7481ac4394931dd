/*
 * Reads five kinds of setting reply by handing leading texts and a value table, or a highest
 * digit, to the shared parse templates. A line with none of the leading texts is no match, so
 * another parser may try it; a known leading text with an unknown value fails with the caller's
 * text.
 */
#include "orvek/devices/setting_replies.h"

#include "orvek/devices/reply_matching.h"

namespace orvek::devices::replies {

ParseResult<EchoMode> parse_echo_reply(std::string_view line, std::string_view failure) {
  return parse_setting<EchoMode>(line, {"Echo Mode now set to ", "Echo Mode = "},
                                 {{"on.", EchoMode::On}, {"off.", EchoMode::Off}}, failure);
}

ParseResult<OutputMode> parse_output_mode_reply(std::string_view line, std::string_view failure) {
  // Accepts codes 0 to 3: "Output Mode = 2." gives code 2, while "4." or a missing period fails.
  return parse_code<OutputMode>(line, {"Output Mode now set to ", "Output Mode = "}, '3', failure);
}

ParseResult<Delimiter> parse_delimiter_reply(std::string_view line, std::string_view failure) {
  return parse_setting<Delimiter>(line, {"Delimiter = ", "Delimiter now set to "},
                                  {{"<tab>.", Delimiter::Tab}, {"<space>.", Delimiter::Space}, {",.", Delimiter::Comma}},
                                  failure);
}

ParseResult<RecordMarker> parse_record_marker_reply(std::string_view line, std::string_view failure) {
  // The longer text must come first. "Serial Record Marker is now on." also starts with the
  // shorter one, which would leave "now on." and fail the lookup.
  return parse_setting<RecordMarker>(line, {"Serial Record Marker is now ", "Serial Record Marker is "},
                                     {{"on.", RecordMarker::On}, {"off.", RecordMarker::Off}}, failure);
}

ParseResult<Terminator> parse_terminator_reply(std::string_view line, std::string_view failure) {
  return parse_setting<Terminator>(line, {"Terminator = ", "Terminator now set to "},
                                   {{"<CR/LF>.", Terminator::CrLf},
                                    {"<CR>.", Terminator::Cr},
                                    {"<LF/CR>.", Terminator::LfCr},
                                    {"<CR/CR>.", Terminator::CrCr},
                                    {";.", Terminator::Semicolon},
                                    {"*.", Terminator::Asterisk}},
                                   failure);
}

}  // namespace orvek::devices::replies
