// An unrecoverable condition: one line on standard error, the log drained as far as it goes
// quickly, and the process ends with exit code 101.
#pragma once

#include <string_view>

namespace tabulon::shell {

[[noreturn]] void fatal(std::string_view message);

}  // namespace tabulon::shell
