// The camera subsystem's diagnostics are single lines on standard error, not log records; the
// sink is handed in so tests can read them.
#pragma once

#include <functional>
#include <string_view>

namespace tabulon::camera {

using Diagnostics = std::function<void(std::string_view line)>;

// Writes each line and a line break to standard error in one call, so lines never interleave.
Diagnostics stderr_diagnostics();

}  // namespace tabulon::camera
