// The first start's database: the migrations run on a database in memory, opened like every other
// connection, and the finished database is then copied into the new file in one transaction by an
// ordinary connection of the program. Each migration committing on a file costs several disk syncs;
// one copy costs them once. The file ends as an ordinary start would leave it (its persistent
// journal beside it), and a crash during the copy leaves an empty database that the ordinary open
// migrates.
#pragma once

#include <span>

#include "application_db/connection_pool.h"
#include "application_db/migrations.h"

namespace tabulon::application_db {

enum class FreshDatabase {
  Created,      // the file holds the migrated database
  NotAttempted  // something failed or a file appeared meanwhile: open it the ordinary way
};

// Only for a file that does not exist yet, with no journal beside it. Never writes into a file it
// did not create itself.
FreshDatabase create_fresh_database(const ConnectionOptions& options, std::span<const Migration> migrations);

}  // namespace tabulon::application_db
