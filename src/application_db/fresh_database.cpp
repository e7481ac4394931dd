#include "application_db/fresh_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "application_db/migrator.h"

namespace tabulon::application_db {
namespace {

bool sync_path(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

void remove_with_journal(const std::filesystem::path& file) {
  ::unlink(file.c_str());
  ::unlink((file.string() + "-journal").c_str());
}

}  // namespace

FreshDatabase create_fresh_database(const ConnectionOptions& options, std::span<const Migration> migrations) {
  const std::filesystem::path& target = options.file;
  const std::filesystem::path building = target.string() + ".new-" + std::to_string(::getpid());
  remove_with_journal(building);  // a leftover of an earlier start that ended on the way

  ConnectionOptions building_options = options;
  building_options.file = building;
  {
    auto connection = Connection::open(building_options);
    if (!connection) {
      remove_with_journal(building);
      return FreshDatabase::NotAttempted;
    }
    // Syncing every commit of a file nobody can see yet buys nothing: it is synced once below.
    const bool migrated = (*connection)->execute_batch("PRAGMA synchronous = OFF;").has_value() &&
                          run_migrations(**connection, migrations).has_value();
    if (!migrated) {
      connection->reset();
      remove_with_journal(building);
      return FreshDatabase::NotAttempted;
    }
  }
  // Closed: every page is in the file. Sync it, then give it its name without replacing anything.
  ::unlink((building.string() + "-journal").c_str());
  if (!sync_path(building, O_RDONLY) || ::link(building.c_str(), target.c_str()) != 0) {
    remove_with_journal(building);
    return FreshDatabase::NotAttempted;
  }
  ::unlink(building.c_str());
  sync_path(target.parent_path(), O_RDONLY | O_DIRECTORY);
  return FreshDatabase::Created;
}

}  // namespace tabulon::application_db
