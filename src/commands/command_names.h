// Finding a command by its name: a length test, a selection of the names of that length, and a
// byte comparison with each of them. Nothing is allocated and the payload is not looked at.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tabulon::commands {

// The command's position in the command table, or nothing when no command has exactly this name.
std::optional<std::size_t> match_command(std::string_view name);

}  // namespace tabulon::commands
