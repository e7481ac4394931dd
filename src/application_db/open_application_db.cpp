/*
 * Builds the pool and migrates the database through it before any caller sees it. The short
 * overload only fills in the application's pool options and migration list; the other does the
 * work.
 */
#include "application_db/open_application_db.h"

#include "application_db/database_location.h"
#include "application_db/fresh_database.h"
#include "application_db/migrator.h"
#include "platform/log/log.h"

namespace tabulon::application_db {

DbLogSink database_log_sink() {
  return [](DbLogLevel level, std::string_view message) {
    constexpr std::string_view kTarget = "tabulon_lib::application_db";
    // Only warnings keep their level; any other level is logged as debug.
    if (level == DbLogLevel::Warning) {
      log::warn(kTarget, message);
    } else {
      log::debug(kTarget, message);
    }
  };
}

PoolOptions application_pool_options(const std::filesystem::path& file, DbLogSink log) {
  PoolOptions options;
  options.connection.file = file;
  options.connection.log = std::move(log);
  return options;
}

base::Expected<DbPool, ApplicationDbError> open_application_db(const std::filesystem::path& file, DbLogSink log) {
  return open_application_db(application_pool_options(file, std::move(log)), application_migrations());
}

base::Expected<DbPool, ApplicationDbError> open_application_db(const PoolOptions& options,
                                                               std::span<const Migration> migrations) {
  // A first start builds the file quickly off to the side; whatever happens there, the ordinary
  // open below then finds the finished file or does all the work (and reports any failure) itself.
  if (file_existence(options.connection.file) == FileExistence::Absent) {
    create_fresh_database(options.connection, migrations);
  }
  DbPool pool = ConnectionPool::create(options);
  {
    // Acquired separately from the migration step so that a file that cannot be opened is reported
    // as Query, not Migrations. The block gives this connection up before the next acquire, so the
    // two are not held at once.
    auto first = pool->acquire();
    if (!first) return base::unexpected(ApplicationDbError::query(std::move(first).error()));
  }
  {
    auto connection = pool->acquire();
    if (!connection) {
      return base::unexpected(ApplicationDbError::migrations(
          MigrateError{MigrateError::Kind::Database, 0, std::move(connection).error()}));
    }
    // Runs after a fresh build too, where it finds the migrations already recorded and just checks
    // them.
    if (auto migrated = run_migrations(**connection, migrations); !migrated) {
      return base::unexpected(ApplicationDbError::migrations(std::move(migrated).error()));
    }
  }
  return pool;
}

}  // namespace tabulon::application_db
