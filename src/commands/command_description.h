// The description of one command of the command table, as the pages' binding generator reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wire/type_description.h"

namespace tabulon::commands {

struct CommandArgument {
  std::string name;  // as declared, snake_case; the wire key is its camel-case form
  wire::types::TypeExpr type;
};

struct CommandDescription {
  std::string name;  // snake_case command name
  std::vector<CommandArgument> arguments;
  std::optional<wire::types::TypeExpr> result;  // absent for quit
};

// One description per command, in command-table order; enters every type a description refers
// to into `collection`.
std::vector<CommandDescription> collect_command_types(wire::types::TypeCollection& collection);

}  // namespace tabulon::commands
