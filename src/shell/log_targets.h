// The log target of the desktop shell's own records (windows, pages, the bridge, dialogs). Log
// targets keep the `tabulon_lib::` paths that log filters and readers of the log know (see
// messages/module_paths.h).
#pragma once

#include <string_view>

namespace tabulon::shell {

inline constexpr std::string_view kShellTarget = "tabulon_lib::shell";

}  // namespace tabulon::shell
