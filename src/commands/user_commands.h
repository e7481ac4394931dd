// The user commands: log-in and log-out, the user-management switch, and adding, replacing and
// removing users. Each runs under the model lock the command task holds for its whole body, except
// the log-in and add_user, which check or hash the password (slow on purpose) outside the lock and
// apply the outcome to the list as it is then. While the switch is off they refuse with UserManagementDisabled,
// except the switch itself. Passwords are kept only as Argon2id hashes of the digest the page
// sends (model/users/password_hash.h); no argument is ever logged, and a failed log-in is logged
// with the user's name only.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "commands/command_error.h"
#include "messages/user_records.h"

namespace tabulon::commands {

// The first user of that exact name decides: its password makes it the current user ("Success",
// with "current-user-updated"), anything else leaves the current user as it was. A password stored
// by an older version in plain form is replaced by its hash at its first successful log-in. After
// repeated failures for one user, the next attempts wait (the managed LoginGate's throttle): such
// an attempt is answered when its time comes, from a timer, not from a waiting worker, at most a
// minute after it was made. A few attempts wait for one user at once; a newer one takes the place
// of the oldest, which is refused at once as too many. A password that is not a PIN digest matches
// no user and is answered "PasswordIncorrect" at once.
BodyResult<messages::UserLoginResult, CommandError> user_authenticate(CommandContext& context, std::string username,
                                                                      std::string password);
// Nobody is logged in afterwards; "current-user-updated" with null.
BodyResult<Unit, CommandError> user_logout(CommandContext& context);
// While the switch is on and users exist, only an administrator may change it. Stores the switch,
// logs the current user out, then "enable-user-management" and "current-user-updated". Every
// failure is dropped; a switch that could not be stored keeps its old value.
BodyResult<Unit, NeverFails> set_enable_user_management(CommandContext& context, bool enabled);
// Adds the user, or replaces the one of that name (which then stands last). Needs an administrator
// unless the list is empty, and never demotes the last administrator. A new name has at most 64
// characters and no control character, and the password is a PIN digest (names stored before are
// kept as they are). The hash is made with the model unlocked and no worker held, one at a time
// in the order asked (the answer comes after it); while the gate's most are waiting, one more is
// refused at once. The permission is tested again after the hash. The list changes only after the
// row was written; a logged-in user whose entry is replaced gets the new entry.
BodyResult<Unit, CommandError> add_user(CommandContext& context, std::string username, std::string password,
                                        messages::UserRole role);
// Needs an administrator, and another administrator must remain. A removed current user is logged
// out first.
BodyResult<Unit, CommandError> remove_user(CommandContext& context, std::string username);

}  // namespace tabulon::commands
