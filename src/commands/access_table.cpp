#include "commands/access_table.h"

#include "commands/command_table.h"

namespace tabulon::commands {
namespace {

// Checked when the program is built: one rule per command of the table, and no rule for a name
// that is not a command.
constexpr bool every_command_has_one_rule() {
  if (kAccessTable.size() != kCommandNames.size()) return false;
  for (std::string_view name : kCommandNames) {
    std::size_t rules = 0;
    for (const AccessRule& rule : kAccessTable) rules += rule.command == name ? 1 : 0;
    if (rules != 1) return false;
  }
  return true;
}
static_assert(every_command_has_one_rule(), "every command needs exactly one rule in kAccessTable");

}  // namespace

bool access_granted(Access access, const model::Model& model) {
  switch (access) {
    case Access::Anyone:
    case Access::OwnRule:
      return true;
    case Access::LoggedInUser:
      return !model.user_management_enabled || model.current_user.has_value();
    case Access::Administrator:
      return !model.user_management_enabled ||
             (model.current_user.has_value() && model.current_user->role == messages::UserRole::Admin);
  }
  return false;
}

}  // namespace tabulon::commands
