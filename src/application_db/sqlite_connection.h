// A thin RAII layer over SQLite: one connection with its prepared-statement cache, borrowed
// statements with typed binding and column reads, and a transaction that rolls back unless
// committed. A connection and everything borrowed from it are used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "application_db/application_db_error.h"
#include "base/expected.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tabulon::application_db {

// Owners of SQLite's handles: a connection is closed, a statement finalized, when its owner goes.
struct DatabaseCloser {
  void operator()(sqlite3* db) const noexcept;
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const noexcept;
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

enum class DbLogLevel { Debug, Warning };
// Where the database layer's records go; empty means nowhere.
using DbLogSink = std::function<void(DbLogLevel, std::string_view message)>;

struct ConnectionOptions {
  std::filesystem::path file;
  std::chrono::milliseconds busy_timeout{5000};
  std::size_t statement_cache_capacity = 100;
  // A statement that runs this long or longer is logged at warning level, every other at debug.
  std::chrono::milliseconds slow_statement{1000};
  DbLogSink log;
};

class Connection;

// A prepared statement lent by a connection's cache. Bind with 1-based indices, step through the
// rows, read columns with RowReader. Resets itself (and clears its bindings) when it goes away.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind_null(int index);
  Statement& bind_blob(int index, std::span<const unsigned char> bytes);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Moves to the next row: true when there is one, false at the end. A failed bind is reported
  // by the first step.
  base::Expected<bool, SqliteError> step();
  // Steps to the end, ignoring any rows.
  base::Expected<void, SqliteError> run();

 private:
  friend class Connection;
  friend class RowReader;
  Statement(Connection& connection, sqlite3_stmt* stmt);
  void log_finished();

  Connection* connection_;
  sqlite3_stmt* stmt_;
  std::optional<SqliteError> bind_error_;
  std::optional<std::chrono::steady_clock::time_point> started_;
};

// Reads the columns of a statement's current row. The first failed read (a null where a value is
// required, or a value of the wrong storage class) is kept; later reads return defaults, and
// error() tells the caller after the row is read.
class RowReader {
 public:
  explicit RowReader(const Statement& statement) : stmt_(statement.stmt_) {}

  std::int64_t i64(int column);
  std::optional<std::int64_t> optional_i64(int column);
  double f64(int column);
  std::string text(int column);
  std::optional<std::string> optional_text(int column);
  // A stored integer; non-zero is true.
  bool boolean(int column);
  std::vector<unsigned char> blob(int column);

  const std::optional<SqliteError>& error() const { return error_; }

 private:
  bool check(int column, bool allow_null, std::initializer_list<int> storage_classes, std::string_view wanted);

  sqlite3_stmt* stmt_;
  std::optional<SqliteError> error_;
};

// What every connection runs first, as one batch.
inline constexpr std::string_view kConnectionPragmas =
    "PRAGMA journal_mode = PERSIST; PRAGMA auto_vacuum = FULL; PRAGMA foreign_keys = ON;";

class Connection {
 public:
  // Opens (creating when absent) the file read-write with a private cache, sets the busy time-out
  // and sends the pragma batch kConnectionPragmas before any other statement.
  static base::Expected<std::unique_ptr<Connection>, SqliteError> open(const ConnectionOptions& options);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() = default;

  // Runs one or more statements with no parameters and no rows wanted.
  base::Expected<void, SqliteError> execute_batch(std::string_view sql);
  // The cached prepared form of `sql`, preparing it on first use. The cache keeps the most
  // recently used statements up to its capacity. One borrowed statement per text at a time.
  base::Expected<Statement, SqliteError> prepare_cached(std::string_view sql);
  // A cheap round trip that tells whether the connection still works.
  bool ping();

  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }
  sqlite3* handle() const { return db_.get(); }
  // The connection's most recent error as SQLite reports it.
  SqliteError last_error() const;

 private:
  friend class Statement;
  Connection(DatabaseHandle db, const ConnectionOptions& options);

  struct CacheEntry {
    StatementHandle stmt;
    std::list<std::string>::iterator recency;
    bool borrowed;
  };

  // Declared first, so it is closed after every cached statement is finalized.
  DatabaseHandle db_;
  std::size_t cache_capacity_;
  std::chrono::milliseconds slow_statement_;
  DbLogSink log_;
  std::chrono::steady_clock::time_point opened_at_;
  std::list<std::string> recency_;  // most recent first
  std::unordered_map<std::string, CacheEntry> cache_;
};

// A transaction on one connection: BEGIN on construction (see begin), ROLLBACK when it goes away
// without a successful commit.
class Transaction {
 public:
  static base::Expected<Transaction, SqliteError> begin(Connection& connection);

  Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  base::Expected<void, SqliteError> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

}  // namespace tabulon::application_db
