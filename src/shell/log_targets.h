// The log target of the desktop shell's own records (windows, pages, the bridge, dialogs).
#pragma once

#include <string_view>

namespace tabulon::shell {

inline constexpr std::string_view kShellTarget = "tabulon_lib::shell";

}  // namespace tabulon::shell
