// The SQLite layer under the stores: column reads, the statement cache, transactions, the pool,
// and the error texts that reach the pages and the log.
#include <gtest/gtest.h>

#include <thread>

#include "application_db/connection_pool.h"
#include "application_db/run_statement.h"
#include "db_fixture.h"

namespace tabulon::application_db {
namespace {

using namespace std::chrono_literals;
using tabulon::testing::TempDir;

// The folder is a member, so it outlives the connections and pools that a test body holds as
// locals.
class ConnectionTest : public ::testing::Test {
 protected:
  TempDir dir;
  ConnectionOptions options() {
    ConnectionOptions o;
    o.file = dir / "test.db";
    return o;
  }
  // Uses EXPECT because ASSERT needs a function that returns void. A failed open is recorded as a
  // test failure and gives null.
  std::unique_ptr<Connection> open(ConnectionOptions o) {
    auto c = Connection::open(o);
    EXPECT_TRUE(c.has_value());
    return c ? std::move(*c) : nullptr;
  }
};

TEST_F(ConnectionTest, ColumnReadsRefuseNullsAndForeignStorageClasses) {
  auto db = open(options());
  // The columns have no declared type, so SQLite converts nothing on insert: the row holds a null,
  // an integer and a text.
  ASSERT_TRUE(db->execute_batch("CREATE TABLE t (i, r, s); INSERT INTO t VALUES (NULL, 2, 'text')"));
  auto stmt = db->prepare_cached("SELECT i, r, s FROM t");
  ASSERT_TRUE(stmt.has_value());
  ASSERT_TRUE(stmt->step().value());

  // The optional reads take a null as an ordinary answer, so after all three reads the reader
  // still has no error.
  RowReader lenient(*stmt);
  EXPECT_EQ(lenient.optional_i64(0), std::nullopt);
  EXPECT_EQ(lenient.f64(1), 2.0);  // an integer serves where a real is wanted
  EXPECT_EQ(lenient.optional_text(2), std::optional<std::string>("text"));
  EXPECT_FALSE(lenient.error().has_value());

  struct Case {
    int column;
    std::string expected;
  };
  // A reader keeps its first error, so each case gets a new one. They can share the statement
  // because nothing steps it in between, and the same row stays current. Index 7 lies beyond the
  // three selected columns.
  for (const Case& c : std::vector<Case>{{0, "column 0 (\"i\"): expected an integer, found null"},
                                         {2, "column 2 (\"s\"): expected an integer, found text"},
                                         {7, "column index 7 is out of range"}}) {
    RowReader strict(*stmt);
    strict.i64(c.column);
    strict.i64(1);  // later reads keep the first failure
    ASSERT_TRUE(strict.error().has_value());
    EXPECT_EQ(strict.error()->message, c.expected);
  }
}

TEST_F(ConnectionTest, TheCacheNeverFinalizesAStatementThatIsLent) {
  ConnectionOptions o = options();
  // With room for a single statement, each of the three other queries below would push the held
  // one out if being lent did not protect it.
  o.statement_cache_capacity = 1;
  auto db = open(o);
  ASSERT_TRUE(db->execute_batch("CREATE TABLE t (v); INSERT INTO t VALUES (1), (2)"));
  auto held = db->prepare_cached("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(held->step().value());
  for (const char* other : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
    auto stmt = db->prepare_cached(other);
    ASSERT_TRUE(stmt.has_value());
    EXPECT_TRUE(stmt->step().value());
  }
  // A statement that had been reset would give 1 again; reading 2 shows that the held one kept its
  // place through the other queries.
  ASSERT_TRUE(held->step().value());  // still the same live statement, on its second row
  EXPECT_EQ(RowReader(*held).i64(0), 2);
  // The same SQL text asks for the statement that is still held, and the request fails instead of
  // sharing it between two users.
  EXPECT_FALSE(db->prepare_cached("SELECT v FROM t ORDER BY v").has_value());  // lent already
}

TEST_F(ConnectionTest, ATransactionRollsBackUnlessCommitted) {
  auto db = open(options());
  ASSERT_TRUE(db->execute_batch("CREATE TABLE t (v)"));
  {
    // Nothing commits this transaction, so leaving the scope rolls back the insert of 1. The next
    // scope commits its insert of 2, which is why {2} is the whole table at the end.
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(db->execute_batch("INSERT INTO t VALUES (1)"));
  }
  {
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(db->execute_batch("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  std::vector<std::int64_t> values;
  ASSERT_TRUE(run_statement(*db, "SELECT v FROM t", kNoParameters, [&](RowReader& row) {
    values.push_back(row.i64(0));
    return true;
  }));
  EXPECT_EQ(values, std::vector<std::int64_t>{2});
}

TEST_F(ConnectionTest, StatementsAreLoggedAndSlowOnesWarned) {
  std::vector<std::pair<DbLogLevel, std::string>> records;
  ConnectionOptions o = options();
  // The threshold is zero, so a statement of whatever duration reaches it.
  o.slow_statement = 0ms;  // everything counts as slow
  o.log = [&](DbLogLevel level, std::string_view message) { records.emplace_back(level, message); };
  auto db = open(o);
  // Drops what opening the connection may have logged, so that the count of 1 below covers the
  // single SELECT.
  records.clear();
  ASSERT_TRUE(execute(*db, "SELECT ?", [](Statement& s) { s.bind(1, std::int64_t{1}); }));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, DbLogLevel::Warning);
  // The logged text is the SQL with its placeholder.
  EXPECT_NE(records[0].second.find("SELECT ?"), std::string::npos);
}

class PoolTest : public ConnectionTest {
 protected:
  PoolOptions pool_options(std::size_t max) {
    PoolOptions o;
    o.connection = options();
    o.max_connections = max;
    return o;
  }
};

TEST_F(PoolTest, AcquiresBeyondTheMaximumWaitAndTimeOut) {
  DbPool pool = ConnectionPool::create(pool_options(2));
  // Creating the pool opens nothing; connections are made on demand by acquire.
  EXPECT_EQ(pool->open_connections(), 0u);
  auto a = pool->acquire();
  auto b = pool->acquire();
  ASSERT_TRUE(a.has_value() && b.has_value());

  // Both of the two allowed connections are lent, so this request can only wait. The 20 ms
  // deadline turns the wait into an error instead of a hang.
  auto refused = pool->acquire_until(std::chrono::steady_clock::now() + 20ms);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "pool timed out while waiting for an open connection");

  std::optional<base::Expected<PooledConnection, SqliteError>> waited;
  // The thread may ask before or after the release of the first connection, and must get one in
  // either order. The release happens when the local that takes over *a leaves its scope. The
  // result is read only after join, so it needs no lock.
  std::thread waiter([&] { waited.emplace(pool->acquire()); });
  { auto released = std::move(*a); }
  waiter.join();
  ASSERT_TRUE(waited->has_value());
  EXPECT_EQ(pool->open_connections(), 2u);  // the released connection was lent again
}

TEST_F(PoolTest, AConnectionPastItsLifetimeIsClosedInsteadOfLentAgain) {
  PoolOptions o = pool_options(4);
  // With a lifetime of zero the connection is already too old when it comes back, so the pool
  // closes it and the count falls to 0. The maximum of 4 plays no part.
  o.max_lifetime = 0ms;
  DbPool pool = ConnectionPool::create(o);
  { auto c = pool->acquire(); ASSERT_TRUE(c.has_value()); }
  EXPECT_EQ(pool->open_connections(), 0u);
}

TEST_F(PoolTest, AFailedOpenGivesItsSlotBack) {
  // With a single slot, a failed open that kept it would leave the second acquire waiting until
  // its deadline. The message checked at the end tells the two outcomes apart.
  PoolOptions o = pool_options(1);
  // SQLite creates a missing file but not a missing folder, so this open fails.
  o.connection.file = dir / "missing" / "x.db";
  DbPool pool = ConnectionPool::create(o);
  EXPECT_FALSE(pool->acquire().has_value());
  EXPECT_EQ(pool->open_connections(), 0u);
  auto again = pool->acquire_until(std::chrono::steady_clock::now() + 1s);
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().message.find("unable to open database file"), std::string::npos);  // not a time-out
}

TEST(ApplicationDbError, DisplayTextsAreFixedAndDebugTextsCarryTheCause) {
  // The code and "boom" must show up in the debug text alone; the display text is the same
  // whatever the cause.
  const ApplicationDbError query = ApplicationDbError::query({19, "boom"});
  const ApplicationDbError migrations =
      ApplicationDbError::migrations({MigrateError::Kind::VersionMismatch, 20250220001918, {}});
  EXPECT_EQ(query.display_text(), "application database failed to execute query");
  EXPECT_EQ(migrations.display_text(), "application database failed to perform migrations");
  EXPECT_EQ(ApplicationDbError::to_db_int().display_text(), "integer type failed to convert to database format");
  EXPECT_EQ(ApplicationDbError::from_db_int().display_text(),
            "integer type failed to convert to application format");

  EXPECT_EQ(query.debug_text(), "Query(SQLite error 19 (constraint failed): boom)");
  EXPECT_EQ(migrations.debug_text(),
            "Migrations(migration 20250220001918 was previously applied but has been modified)");
  EXPECT_EQ(ApplicationDbError::to_db_int().debug_text(), "ToDbInt(IntConversionError)");
  EXPECT_EQ(ApplicationDbError::from_db_int().debug_text(), "FromDbInt(IntConversionError)");
}

TEST(ApplicationDbError, AConstraintFailureShowsSqlitesCodeAndMessage) {
  TempDir dir;
  DbPool pool = testing::open_migrated(dir / "persistence-1.db");
  // Run twice with the same name: the first insert succeeds and the second breaks the UNIQUE rule
  // on name.
  const auto insert = [&] {
    return execute(pool, "insert into camera_overlay_vector (name, vector_src, enabled) values (?, ?, 1)",
                   [](Statement& s) { s.bind(1, std::string_view("reticle")).bind(2, std::string_view("<svg/>")); });
  };
  ASSERT_TRUE(insert());
  auto duplicate = insert();
  ASSERT_FALSE(duplicate.has_value());
  // 2067 is SQLite's extended code for a UNIQUE failure: the primary code 19 in the low byte plus
  // 8 × 256. The words in brackets are those of the primary code, as with the plain 19 in the test
  // above.
  EXPECT_EQ(duplicate.error().debug_text(),
            "Query(SQLite error 2067 (constraint failed): UNIQUE constraint failed: camera_overlay_vector.name)");
  EXPECT_EQ(duplicate.error().display_text(), "application database failed to execute query");
}

}  // namespace
}  // namespace tabulon::application_db
