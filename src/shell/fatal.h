// An unrecoverable condition: one line on standard error, the log drained as far as it goes
// quickly, and the process ends with exit code 101.
#pragma once

#include <string_view>

namespace tabulon::shell {

[[noreturn]] void fatal(std::string_view message);

// Makes this the fatal path of the layers below the shell too (they get it handed in), so that
// their programming errors drain the log before the process ends.
void hand_fatal_path_down();

}  // namespace tabulon::shell
