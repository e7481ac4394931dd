// Real SQLite files in a temporary folder (support/temp_dir.h), and raw SQL access beside the pool
// for setting up and inspecting what the stores cannot reach.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application_db/open_application_db.h"
#include "application_db/run_statement.h"
#include "application_db/sqlite_connection.h"
#include "support/temp_dir.h"

namespace tabulon::application_db::testing {

// A pool on `file` with every migration applied; fails the test when the open fails.
inline DbPool open_migrated(const std::filesystem::path& file) {
  auto pool = open_application_db(file);
  EXPECT_TRUE(pool.has_value()) << (pool ? "" : pool.error().debug_text());
  return pool ? *pool : DbPool{};
}

// A pool on `file` with only the first `count` migrations applied.
inline DbPool open_at_migration(const std::filesystem::path& file, std::size_t count) {
  auto pool = open_application_db(application_pool_options(file), application_migrations().first(count));
  EXPECT_TRUE(pool.has_value()) << (pool ? "" : pool.error().debug_text());
  return pool ? *pool : DbPool{};
}

// Runs raw SQL on a connection of `pool`.
inline void exec(const DbPool& pool, const std::string& sql) {
  auto connection = pool->acquire();
  ASSERT_TRUE(connection.has_value());
  auto done = (*connection)->execute_batch(sql);
  ASSERT_TRUE(done.has_value()) << done.error().debug_text() << "\n" << sql;
}

// Every row of `sql`, its columns as SQLite's text form joined by "|" ("NULL" for null), e.g.
// {"1|12.5|-500.0|1.0001"}.
inline std::vector<std::string> rows(const DbPool& pool, const std::string& sql) {
  std::vector<std::string> out;
  auto connection = pool->acquire();
  EXPECT_TRUE(connection.has_value());
  if (!connection) return out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2((*connection)->handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg((*connection)->handle()) << "\n" << sql;
    return out;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c) row += '|';
      const auto* text = sqlite3_column_text(stmt, c);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace tabulon::application_db::testing
