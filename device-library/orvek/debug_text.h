// Helpers for the single-line debug texts in which the library's records and errors reach the log.
#pragma once

#include <string>
#include <string_view>

#include "base/debug_text.h"

namespace orvek {

// Appends `text` between double quotes, with double quotes, backslashes and control characters
// escaped (\", \\, \t, \r, \n, \0, other control bytes as \u{xx}). Other bytes pass unchanged.
using base::append_debug_quoted;

// The same for a byte string that may not be UTF-8: each byte is written as a decimal number in a
// bracketed list ("[86, 255]"), so the log shows exactly what arrived.
void append_debug_bytes(std::string& out, std::string_view bytes);

}  // namespace orvek
