// Running one statement on the pool or on a connection, with every failure (pool, prepare, bind,
// step, column read) turned into ApplicationDbError::Query. The readers and writers of the stores
// are built on these, and so can the commands' own statements be.
#pragma once

#include <string_view>
#include <utility>

#include "application_db/application_db_error.h"
#include "application_db/connection_pool.h"
#include "application_db/sqlite_connection.h"

namespace tabulon::application_db {

using DbResult = base::Expected<void, ApplicationDbError>;

inline auto query_failure(SqliteError error) { return base::unexpected(ApplicationDbError::query(std::move(error))); }

// Prepares `sql` (cached), lets `bind(Statement&)` bind its parameters, then hands every row to
// `on_row(RowReader&)`, which returns false to stop early.
template <class Bind, class OnRow>
DbResult run_statement(Connection& connection, std::string_view sql, Bind&& bind, OnRow&& on_row) {
  auto stmt = connection.prepare_cached(sql);
  if (!stmt) return query_failure(std::move(stmt).error());
  bind(*stmt);
  for (;;) {
    auto row = stmt->step();
    if (!row) return query_failure(std::move(row).error());
    if (!*row) return {};
    RowReader reader(*stmt);
    const bool more = on_row(reader);
    if (reader.error()) return query_failure(*reader.error());
    if (!more) return {};
  }
}

// The same on a connection lent by `pool` for this one statement.
template <class Bind, class OnRow>
DbResult run_statement(const DbPool& pool, std::string_view sql, Bind&& bind, OnRow&& on_row) {
  auto connection = pool->acquire();
  if (!connection) return query_failure(std::move(connection).error());
  return run_statement(**connection, sql, std::forward<Bind>(bind), std::forward<OnRow>(on_row));
}

inline constexpr auto kNoParameters = [](Statement&) {};
inline constexpr auto kNoRows = [](RowReader&) { return true; };

// A statement that returns no rows, on a Connection or a DbPool.
template <class Target, class Bind>
DbResult execute(Target&& target, std::string_view sql, Bind&& bind) {
  return run_statement(target, sql, std::forward<Bind>(bind), kNoRows);
}

}  // namespace tabulon::application_db
