/*
 * Maps user records to and from rows of the `users` table, each call running one SQL statement on
 * the pool. Roles pass through role_text on the way in and role_from_text on the way out, so the
 * two must agree on the stored words.
 */
#include "application_db/user_store.h"

namespace tabulon::application_db {

std::string_view role_text(messages::UserRole role) { return role == messages::UserRole::Admin ? "admin" : "user"; }

// The comparison is case-sensitive: "Admin" or an empty text yields User, so an unknown role never
// grants administrator rights.
messages::UserRole role_from_text(std::string_view text) {
  return text == "admin" ? messages::UserRole::Admin : messages::UserRole::User;
}

base::Expected<std::vector<messages::User>, ApplicationDbError> read_users(const DbPool& pool) {
  std::vector<messages::User> users;
  auto done = run_statement(pool, "select username, password, role\n            from users", kNoParameters,
                            [&](RowReader& row) {
                              // The column numbers follow the order of the select list, counted
                              // from 0.
                              messages::User user;
                              user.username = row.text(0);
                              user.password = row.text(1);
                              user.role = role_from_text(row.text(2));
                              users.push_back(std::move(user));
                              return true;
                            });
  // Users gathered before the failure are dropped; the caller gets the full list or an error.
  if (!done) return base::unexpected(std::move(done).error());
  return users;
}

DbResult save_user(const DbPool& pool, const messages::User& user) {
  return execute(pool, "insert or replace into users (username, password, role) values (?, ?, ?)",
                 [&](Statement& s) { s.bind(1, user.username).bind(2, user.password).bind(3, role_text(user.role)); });
}

DbResult delete_user(const DbPool& pool, std::string_view username) {
  return execute(pool, "delete from users where username = ?", [&](Statement& s) { s.bind(1, username); });
}

}  // namespace tabulon::application_db
