// The `users` table: read whole at start-up, written one user at a time by the user commands.
#pragma once

#include <string_view>
#include <vector>

#include "application_db/connection_pool.h"
#include "application_db/run_statement.h"
#include "messages/user_records.h"

namespace tabulon::application_db {

// "admin" for Admin, "user" for User.
std::string_view role_text(messages::UserRole role);
// Exactly "admin" is an administrator; any other text is a plain user.
messages::UserRole role_from_text(std::string_view text);

// Every stored user, in the order the database returns them; passwords as stored.
base::Expected<std::vector<messages::User>, ApplicationDbError> read_users(const DbPool& pool);
// Adds the user, or replaces the stored user of the same name.
DbResult save_user(const DbPool& pool, const messages::User& user);
// Removing a name that is not stored is not a failure.
DbResult delete_user(const DbPool& pool, std::string_view username);

}  // namespace tabulon::application_db
