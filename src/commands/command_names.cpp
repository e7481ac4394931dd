/*
 * Builds the name index over the command table at compile time and answers command lookups from
 * it.
 */
#include "commands/command_names.h"

#include "commands/command_table.h"

namespace tabulon::commands {

namespace {

constexpr NameIndex<kCommandCount, longest_name(kCommandNames)> kCommandIndex(kCommandNames);

}  // namespace

std::optional<std::size_t> match_command(std::string_view name) { return kCommandIndex.find(name); }

}  // namespace tabulon::commands
