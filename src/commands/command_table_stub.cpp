// Placeholder until the command table lands: no commands yet.
#include "commands/command_description.h"

namespace tabulon::commands {

std::vector<CommandDescription> collect_command_types(wire::types::TypeCollection&) { return {}; }

}  // namespace tabulon::commands
