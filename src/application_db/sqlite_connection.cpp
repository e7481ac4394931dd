/*
 * Opens a SQLite connection, lends prepared statements from its cache and turns SQLite result
 * codes into SqliteError values. A caller goes through prepare_cached, the bind calls and step,
 * then reads the current row with a RowReader. A lent Statement shares its sqlite3_stmt with a
 * cache entry and marks that entry free on destruction, so it must be gone before the Connection
 * is. Errors can surface late: a failed bind at the first step, a failed column read in
 * RowReader::error(). Transaction sends BEGIN, COMMIT and ROLLBACK over the same connection.
 */
#include "application_db/sqlite_connection.h"

#include <sqlite3.h>

#include <utility>

namespace tabulon::application_db {
namespace {

// Has to run straight after the failing call, because the next SQLite call on this connection may
// overwrite both code and message. The message is copied, since SQLite owns the original text.
SqliteError error_of(sqlite3* db) {
  return SqliteError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "null";
  }
}

}  // namespace

// Statement ---------------------------------------------------------------------------------------

Statement::Statement(Connection& connection, sqlite3_stmt* stmt) : connection_(&connection), stmt_(stmt) {}

// Taking stmt_ away from the source makes its destructor return at once, so the statement is
// logged, reset and handed back a single time, by the last holder.
Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      bind_error_(std::move(other.bind_error_)),
      started_(other.started_) {}

Statement::~Statement() {
  if (!stmt_) return;
  log_finished();
  // Reset ends the run but keeps the bound values; clearing them as well stops the next borrower
  // from inheriting a parameter it forgot to bind.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // Until the flag is cleared, prepare_cached refuses to lend this SQL text again and eviction
  // passes the entry over.
  auto it = connection_->cache_.find(sqlite3_sql(stmt_));
  if (it != connection_->cache_.end()) it->second.borrowed = false;
}

void Statement::log_finished() {
  if (!started_ || !connection_->log_) return;
  // Measured from the first step to destruction, so time the caller spends between rows counts
  // too. A statement that was never stepped leaves no record.
  const auto elapsed = std::chrono::steady_clock::now() - *started_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
  const DbLogLevel level = ms >= connection_->slow_statement_ ? DbLogLevel::Warning : DbLogLevel::Debug;
  connection_->log_(level, "statement took " + std::to_string(ms.count()) + " ms: " + sqlite3_sql(stmt_));
}

namespace {
// Later failures in a chain of binds are ignored, so the error reported is the one nearest the
// cause.
void keep_first(std::optional<SqliteError>& slot, int rc, sqlite3_stmt* stmt) {
  if (rc != SQLITE_OK && !slot) slot = error_of(sqlite3_db_handle(stmt));
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
  keep_first(bind_error_, sqlite3_bind_int64(stmt_, index, value), stmt_);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  keep_first(bind_error_, sqlite3_bind_double(stmt_, index, value), stmt_);
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the viewed text may be gone
// before the first step.
Statement& Statement::bind(int index, std::string_view value) {
  keep_first(bind_error_,
             sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), stmt_);
  return *this;
}

Statement& Statement::bind_null(int index) {
  keep_first(bind_error_, sqlite3_bind_null(stmt_, index), stmt_);
  return *this;
}

Statement& Statement::bind_blob(int index, std::span<const unsigned char> bytes) {
  keep_first(bind_error_, sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT), stmt_);
  return *this;
}

base::Expected<bool, SqliteError> Statement::step() {
  // The check precedes the timer and sqlite3_step: a statement with a failed bind never executes
  // and is not logged, and every further step returns the same error.
  if (bind_error_) return base::unexpected(*bind_error_);
  if (!started_) started_ = std::chrono::steady_clock::now();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return base::unexpected(error_of(sqlite3_db_handle(stmt_)));
}

base::Expected<void, SqliteError> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return base::unexpected(std::move(row).error());
    if (!*row) return {};
  }
}

// RowReader ---------------------------------------------------------------------------------------

bool RowReader::check(int column, bool allow_null, std::initializer_list<int> storage_classes,
                      std::string_view wanted) {
  // False has two meanings: an error is now held, or the column is null and null is allowed, which
  // leaves error_ empty. For a null column, optional_i64 gives nullopt with no error, while i64
  // gives 0 and records "expected an integer, found null".
  if (error_) return false;
  if (column < 0 || column >= sqlite3_column_count(stmt_)) {
    error_ = SqliteError{0, "column index " + std::to_string(column) + " is out of range"};
    return false;
  }
  // The type is asked for before any value is fetched, because SQLite's column getters can convert
  // the value and make a later type answer meaningless.
  const int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL && allow_null) return false;
  for (int accepted : storage_classes) {
    if (type == accepted) return true;
  }
  error_ = SqliteError{0, "column " + std::to_string(column) + " (\"" + sqlite3_column_name(stmt_, column) +
                              "\"): expected " + std::string(wanted) + ", found " +
                              std::string(storage_class_name(type))};
  return false;
}

std::int64_t RowReader::i64(int column) {
  return check(column, false, {SQLITE_INTEGER}, "an integer") ? sqlite3_column_int64(stmt_, column) : 0;
}

std::optional<std::int64_t> RowReader::optional_i64(int column) {
  if (!check(column, true, {SQLITE_INTEGER}, "an integer")) return std::nullopt;
  return sqlite3_column_int64(stmt_, column);
}

double RowReader::f64(int column) {
  // Integers are accepted as well, so a stored 2 reads as 2.0 and is not a mismatch.
  return check(column, false, {SQLITE_FLOAT, SQLITE_INTEGER}, "a real") ? sqlite3_column_double(stmt_, column) : 0.0;
}

std::string RowReader::text(int column) {
  if (!check(column, false, {SQLITE_TEXT}, "text")) return {};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length is asked for after sqlite3_column_text, so it counts the UTF-8 bytes of that text;
  // passing it explicitly keeps any embedded zero byte.
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> RowReader::optional_text(int column) {
  if (!check(column, true, {SQLITE_TEXT}, "text")) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool RowReader::boolean(int column) {
  return check(column, false, {SQLITE_INTEGER}, "a boolean") && sqlite3_column_int64(stmt_, column) != 0;
}

std::vector<unsigned char> RowReader::blob(int column) {
  if (!check(column, false, {SQLITE_BLOB}, "a blob")) return {};
  // For a zero-length blob SQLite returns a null pointer and length 0, which makes an empty range
  // and so an empty vector.
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
  // NOLINTNEXTLINE(modernize-return-braced-init-list): braces would read as a list of two bytes.
  return std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(stmt_, column));
}

// Connection --------------------------------------------------------------------------------------

void DatabaseCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
void StatementFinalizer::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

Connection::Connection(DatabaseHandle db, const ConnectionOptions& options)
    : db_(std::move(db)),
      cache_capacity_(options.statement_cache_capacity),
      slow_statement_(options.slow_statement),
      log_(options.log),
      opened_at_(std::chrono::steady_clock::now()) {}

base::Expected<std::unique_ptr<Connection>, SqliteError> Connection::open(const ConnectionOptions& options) {
  sqlite3* opened = nullptr;
  // NOMUTEX turns off SQLite's own locking for this connection, hence the rule of one thread at a
  // time. EXRESCODE makes calls return extended result codes.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX |
                    SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(options.file.c_str(), &opened, flags, nullptr);
  // SQLite hands out a handle even when the open fails: it must be closed either way.
  DatabaseHandle db(opened);
  if (rc != SQLITE_OK) {
    // The handle is null when SQLite could not allocate one; the text then has to come from the
    // bare result code.
    SqliteError error = db ? error_of(db.get()) : SqliteError{rc, sqlite3_errstr(rc)};
    error.message += " (" + options.file.string() + ")";
    return base::unexpected(std::move(error));
  }
  sqlite3_busy_timeout(db.get(), static_cast<int>(options.busy_timeout.count()));
  std::unique_ptr<Connection> connection(new Connection(std::move(db), options));
  // The journal mode goes first: a statement that writes (auto_vacuum on a file that has tables
  // does) would otherwise run in SQLite's default mode, which deletes the persistent journal left
  // beside the file. Setting it first still gives a new, empty file its auto-vacuum.
  return connection->execute_batch(kConnectionPragmas).transform([&] { return std::move(connection); });
}

base::Expected<void, SqliteError> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a zero-terminated string, which a string_view does not promise.
  const std::string text(sql);
  const auto started = std::chrono::steady_clock::now();
  // Execution stops at the first statement that fails; the effects of those before it stay unless
  // a transaction is rolled back. The record below is written for failed batches as well.
  const int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr);
  if (log_) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    log_(ms >= slow_statement_ ? DbLogLevel::Warning : DbLogLevel::Debug,
         "statement took " + std::to_string(ms.count()) + " ms: " + text);
  }
  if (rc != SQLITE_OK) return base::unexpected(error_of(db_.get()));
  return {};
}

base::Expected<Statement, SqliteError> Connection::prepare_cached(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    // Two holders of one sqlite3_stmt would share its bindings and row position, so a second
    // borrower gets an error.
    if (it->second.borrowed) {
      return base::unexpected(SqliteError{0, "prepared statement is already in use: " + key});
    }
    // Splicing moves the list node without invalidating iterators, so the one kept in the cache
    // entry remains valid.
    recency_.splice(recency_.begin(), recency_, it->second.recency);
    it->second.borrowed = true;
    return Statement(*this, it->second.stmt.get());
  }

  sqlite3_stmt* prepared = nullptr;
  const int rc = sqlite3_prepare_v3(db_.get(), key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                    &prepared, nullptr);
  StatementHandle stmt(prepared);
  // Returning here, ahead of the eviction, means SQL that does not compile costs no cached
  // statement its place.
  if (rc != SQLITE_OK) return base::unexpected(error_of(db_.get()));

  // Make room first: drop the least recently used statements that nobody holds.
  for (auto victim = recency_.end(); cache_.size() >= cache_capacity_ && victim != recency_.begin();) {
    --victim;
    auto found = cache_.find(*victim);
    // A borrowed statement is still in use through a raw pointer, so it is skipped even if the
    // cache then exceeds its capacity. With capacity 2, recency [B, A] and A borrowed, preparing C
    // passes A, drops B and leaves [C, A].
    if (found->second.borrowed) continue;
    cache_.erase(found);
    victim = recency_.erase(victim);
  }
  // The list gets its copy first, because the entry stores begin() as its position and the key is
  // moved into the map.
  recency_.push_front(key);
  sqlite3_stmt* lent = stmt.get();
  cache_.emplace(std::move(key), CacheEntry{std::move(stmt), recency_.begin(), true});
  return Statement(*this, lent);
}

// Bypasses execute_batch and the cache, so a ping leaves no log record and displaces no statement.
bool Connection::ping() { return sqlite3_exec(db_.get(), "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK; }

SqliteError Connection::last_error() const { return error_of(db_.get()); }

// Transaction -------------------------------------------------------------------------------------

base::Expected<Transaction, SqliteError> Transaction::begin(Connection& connection) {
  // The Transaction is created only when BEGIN succeeds, so a failed one causes no ROLLBACK. Plain
  // BEGIN is deferred: SQLite takes no lock until the first read or write.
  return connection.execute_batch("BEGIN").transform([&] { return Transaction(connection); });
}

Transaction::~Transaction() {
  // The pointer is null after a move or a successful commit. The result is ignored, as a
  // destructor has no way to report it.
  if (connection_) sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

base::Expected<void, SqliteError> Transaction::commit() {
  auto committed = connection_->execute_batch("COMMIT");
  if (!committed) return committed;  // still open: the destructor rolls it back
  // Disarms the destructor. From here on commit() must not be called again, since it would go
  // through the null pointer.
  connection_ = nullptr;
  return {};
}

}  // namespace tabulon::application_db
