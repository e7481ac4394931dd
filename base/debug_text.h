// The debug-quoted form of a text, in which names and values reach the log and the debug texts of
// records and errors: between double quotes, with double quotes, backslashes and control
// characters escaped as in a quoted string literal (\", \\, \t, \r, \n, \0, other control bytes
// and DEL as \u{xx}). Other bytes pass unchanged.
#pragma once

#include <string>
#include <string_view>

namespace base {

void append_debug_quoted(std::string& out, std::string_view text);
std::string debug_quoted(std::string_view text);

}  // namespace base
