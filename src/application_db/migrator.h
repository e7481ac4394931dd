// Applies a migration list to one database and keeps the bookkeeping table. Refuses a database
// with a partially applied migration, with a recorded version the list lacks, or with a recorded
// checksum that differs from the list's. Each migration runs in its own transaction; migrations
// applied before a failing one stay applied.
#pragma once

#include <span>
#include <string_view>

#include "application_db/application_db_error.h"
#include "application_db/migrations.h"
#include "application_db/sqlite_connection.h"

namespace tabulon::application_db {

inline constexpr std::string_view kMigrationTable = "_schema_migrations";

base::Expected<void, MigrateError> run_migrations(Connection& connection, std::span<const Migration> migrations);

}  // namespace tabulon::application_db
