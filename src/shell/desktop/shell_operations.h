// The shell's own page operations ("plugin:<group>|<operation>"), after the permission check.
// Of the operations the windows are granted, the ones the program's pages use are built; any other
// granted one answers that this shell does not offer it. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "shell/app_context.h"
#include "shell/desktop/web_window.h"
#include "wire/json_reader.h"

namespace tabulon::shell::desktop {

// The reply value as JSON, or the rejection text.
base::Expected<std::string, std::string> run_shell_operation(WebWindow& window, const AppContext& context,
                                                             std::string_view operation, const wire::Json& payload);

}  // namespace tabulon::shell::desktop
