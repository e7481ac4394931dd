// Opens the application database: builds the pool, opens the first connection (creating the file
// when absent) and brings the schema up to date. Called once, at start-up; the pool lives until
// the process ends.
#pragma once

#include <filesystem>
#include <span>

#include "application_db/application_db_error.h"
#include "application_db/connection_pool.h"
#include "application_db/migrations.h"

namespace tabulon::application_db {

// The program's database log: every statement at debug level, a slow statement or acquire at
// warning level, under the target "tabulon_lib::application_db".
DbLogSink database_log_sink();

// The pool settings the application runs with, for the database file `file`.
PoolOptions application_pool_options(const std::filesystem::path& file, DbLogSink log = {});

// `Query` when the file cannot be opened or created or the first connection fails; `Migrations`
// when the migrator refuses or fails (the pool is then dropped).
base::Expected<DbPool, ApplicationDbError> open_application_db(const std::filesystem::path& file, DbLogSink log = {});

// The same with chosen pool settings and migration list.
base::Expected<DbPool, ApplicationDbError> open_application_db(const PoolOptions& options,
                                                               std::span<const Migration> migrations);

}  // namespace tabulon::application_db
