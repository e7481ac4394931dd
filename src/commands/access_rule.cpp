/*
 * Weighs a command's access rule against the model's user-management switch and current user,
 * reading the model without locking it itself.
 */
#include "commands/access_rule.h"

namespace tabulon::commands {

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
  // Reached only by a value outside the enumeration, which is refused.
  return false;
}

}  // namespace tabulon::commands
