// The log file's line format, one record per line:
//
//   2026-12-14T10:11:12.123456Z  INFO run_app_startup: tabulon_lib: message name=value
//
// UTC timestamp with microseconds, the level right-aligned in five characters, the open spans
// (outermost first, each "name{fields}:"), the target and a colon, the message and the fields.
// With colour on: the timestamp and the target dimmed, the level coloured, span names bold.
// A field value is written as it is when it holds no blank, control character, quote, backslash
// or equals sign, and in quoted form otherwise; one longer than 1024 bytes is cut there and
// followed by "…[<length> bytes]". Control characters in the message are escaped as in the quoted
// form: every record is exactly one line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace tabulon::log {

std::string format_line(const Record& record, std::chrono::system_clock::time_point when, bool colour);

// "2026-12-14T10:11:12.123456Z".
std::string format_utc_timestamp(std::chrono::system_clock::time_point when);

// A text in the quoted form of a string literal: in double quotes, with backslashes and quotes
// escaped, \n \r \t for those controls and \u{XX} for the other control characters.
std::string quoted(std::string_view text);

// Colour is on unless NO_COLOR is set to a non-empty value.
bool colour_from_setting(const char* no_color);

}  // namespace tabulon::log
