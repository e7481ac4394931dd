// The first start's database: made in a file of its own beside the real one, with SQLite's disk
// syncs off while the migrations run (each migration still commits on its own with its bookkeeping
// row), then synced once and linked into place. A crash on the way leaves either no database or
// the finished one, never a half-migrated file that syncs would have been needed to keep sound.
#pragma once

#include <filesystem>
#include <span>

#include "application_db/connection_pool.h"
#include "application_db/migrations.h"

namespace tabulon::application_db {

enum class FreshDatabase {
  Created,      // the finished file is in place
  NotAttempted  // something failed or the file appeared meanwhile: open it the ordinary way
};

// Only for a file that does not exist yet. Never replaces a file.
FreshDatabase create_fresh_database(const ConnectionOptions& options, std::span<const Migration> migrations);

}  // namespace tabulon::application_db
