/*
 * Compares the bookkeeping table with the migration list and applies what is missing. Rows marked
 * unsuccessful and versions unknown to the list are refused before any migration runs. Checksums
 * are compared later, during the walk through the list, so a mismatch can surface after missing
 * entries ahead of it have been committed.
 */
#include "application_db/migrator.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace tabulon::application_db {
namespace {

// Runs at every start, hence IF NOT EXISTS. The primary key on version lets each migration be
// recorded once.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS _schema_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ");";

// Carries version 0 even when the statement concerned one migration's row; a failure in a
// migration's own SQL is reported as Execute with its version instead.
MigrateError bookkeeping(SqliteError cause) {
  return MigrateError{MigrateError::Kind::Database, 0, std::move(cause)};
}

MigrateError refusal(MigrateError::Kind kind, std::int64_t version) { return MigrateError{kind, version, {}}; }

// The lowest version recorded as not successful, if any.
base::Expected<std::optional<std::int64_t>, SqliteError> dirty_version(Connection& connection) {
  auto stmt = connection.prepare_cached(
      "SELECT version FROM _schema_migrations WHERE success = false ORDER BY version LIMIT 1");
  if (!stmt) return base::unexpected(std::move(stmt).error());
  auto row = stmt->step();
  if (!row) return base::unexpected(std::move(row).error());
  // No row is the good case: a successful result that holds an empty optional, distinct from a
  // failed query.
  if (!*row) return std::optional<std::int64_t>{};
  RowReader reader(*stmt);
  const std::int64_t version = reader.i64(0);
  if (reader.error()) return base::unexpected(*reader.error());
  return std::optional<std::int64_t>{version};
}

// Maps each recorded version to its checksum. The bytes go into a vector because a stored blob can
// have any length, unlike the fixed array in Migration.
base::Expected<std::map<std::int64_t, std::vector<unsigned char>>, SqliteError> applied(Connection& connection) {
  auto stmt = connection.prepare_cached("SELECT version, checksum FROM _schema_migrations ORDER BY version");
  if (!stmt) return base::unexpected(std::move(stmt).error());
  std::map<std::int64_t, std::vector<unsigned char>> recorded;
  for (;;) {
    auto row = stmt->step();
    if (!row) return base::unexpected(std::move(row).error());
    if (!*row) return recorded;
    RowReader reader(*stmt);
    const std::int64_t version = reader.i64(0);
    std::vector<unsigned char> checksum = reader.blob(1);
    if (reader.error()) return base::unexpected(*reader.error());
    recorded.emplace(version, std::move(checksum));
  }
}

// Runs the migration and records it in the same transaction, so the schema change and its row
// appear together or not at all.
base::Expected<void, MigrateError> apply(Connection& connection, const Migration& migration) {
  const auto began = std::chrono::steady_clock::now();
  auto transaction = Transaction::begin(connection);
  if (!transaction) return base::unexpected(bookkeeping(std::move(transaction).error()));

  if (auto ran = connection.execute_batch(migration.sql); !ran) {
    return base::unexpected(MigrateError{MigrateError::Kind::Execute, migration.version, std::move(ran).error()});
  }
  {
    // The row starts with an execution time of -1, since the duration is not known before the
    // commit. The enclosing block ends the statement's lifetime before the transaction commits.
    auto insert = connection.prepare_cached(
        "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time)\n"
        "VALUES (?, ?, TRUE, ?, -1)");
    if (!insert) return base::unexpected(bookkeeping(std::move(insert).error()));
    insert->bind(1, migration.version).bind(2, migration.description).bind_blob(3, migration.checksum);
    if (auto done = insert->run(); !done) return base::unexpected(bookkeeping(std::move(done).error()));
  }
  if (auto committed = transaction->commit(); !committed) {
    return base::unexpected(bookkeeping(std::move(committed).error()));
  }

  // Measured after the commit so that its cost is included. If the update below fails, the caller
  // gets an error but the migration stays applied with -1, and the next run does not repeat it.
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began);
  auto update = connection.prepare_cached("UPDATE _schema_migrations SET execution_time = ? WHERE version = ?");
  if (!update) return base::unexpected(bookkeeping(std::move(update).error()));
  update->bind(1, static_cast<std::int64_t>(elapsed.count())).bind(2, migration.version);
  if (auto done = update->run(); !done) return base::unexpected(bookkeeping(std::move(done).error()));
  return {};
}

}  // namespace

base::Expected<void, MigrateError> run_migrations(Connection& connection, std::span<const Migration> migrations) {
  // SQLite needs no migration lock: one process uses the file.
  if (auto created = connection.execute_batch(kCreateTable); !created) {
    return base::unexpected(bookkeeping(std::move(created).error()));
  }

  auto dirty = dirty_version(connection);
  if (!dirty) return base::unexpected(bookkeeping(std::move(dirty).error()));
  // The first star unwraps the Expected, the second the optional version inside it.
  if (*dirty) return base::unexpected(refusal(MigrateError::Kind::Dirty, **dirty));

  auto recorded = applied(connection);
  if (!recorded) return base::unexpected(bookkeeping(std::move(recorded).error()));
  // Catches, for example, a database already migrated by a build with a longer list.
  for (const auto& [version, checksum] : *recorded) {
    const bool known = std::any_of(migrations.begin(), migrations.end(),
                                   [v = version](const Migration& m) { return m.version == v; });
    if (!known) return base::unexpected(refusal(MigrateError::Kind::VersionMissing, version));
  }

  for (const Migration& migration : migrations) {
    auto found = recorded->find(migration.version);
    if (found == recorded->end()) {
      // `recorded` is not updated here; it describes the database as it was before the walk.
      if (auto done = apply(connection, migration); !done) return done;
    } else if (!std::equal(found->second.begin(), found->second.end(), migration.checksum.begin(),
                           migration.checksum.end())) {
      // Also reached when the stored blob is not 48 bytes long, because std::equal with four
      // iterators compares lengths too.
      return base::unexpected(refusal(MigrateError::Kind::VersionMismatch, migration.version));
    }
  }
  return {};
}

}  // namespace tabulon::application_db
