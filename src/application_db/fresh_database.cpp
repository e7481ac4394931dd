#include "application_db/fresh_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "application_db/migrator.h"

namespace tabulon::application_db {
namespace {

// SQLite's own mode for the files it creates (before the umask).
constexpr mode_t kDatabaseFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

// Makes `file` as an empty file, failing when anything is there already (even a dangling link).
bool create_new_database_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kDatabaseFileMode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool nothing_is_at(const std::filesystem::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Copies every page of `source` into `target` in one write transaction of `target`.
bool copy_every_page(Connection& source, Connection& target) {
  sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
  if (backup == nullptr) return false;
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  return stepped == SQLITE_DONE && finished == SQLITE_OK;
}

// Opening gave the file its first page; nothing more may be in it.
bool holds_no_schema(Connection& connection) {
  auto statement = connection.prepare_cached("SELECT count(*) FROM sqlite_master");
  if (!statement) return false;
  auto row = statement->step();
  return row && *row && RowReader(*statement).i64(0) == 0;
}

}  // namespace

FreshDatabase create_fresh_database(const ConnectionOptions& options, std::span<const Migration> migrations) {
  const std::filesystem::path& target = options.file;
  // A journal left beside a missing file belongs to nothing the copy could use: the ordinary open
  // deals with it.
  if (!nothing_is_at(std::filesystem::path(target.string() + "-journal"))) return FreshDatabase::NotAttempted;

  ConnectionOptions in_memory = options;
  in_memory.file = ":memory:";
  auto built = Connection::open(in_memory);
  if (!built || !run_migrations(**built, migrations)) return FreshDatabase::NotAttempted;

  if (!create_new_database_file(target)) return FreshDatabase::NotAttempted;
  auto file = Connection::open(options);
  // Anything written into the file meanwhile is kept: the ordinary open then migrates it. A failed
  // copy is rolled back by SQLite and leaves the empty database, which the ordinary open migrates too.
  if (!file || !holds_no_schema(**file) || !copy_every_page(**built, **file)) return FreshDatabase::NotAttempted;
  return FreshDatabase::Created;
}

}  // namespace tabulon::application_db
