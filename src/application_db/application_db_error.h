// The one error type of every database operation: the open and the migrations, the start-up load
// and the stores. It owns what it carries. Both texts can always be formed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tabulon::application_db {

// What SQLite (or the connection layer around it) reported. `code` is SQLite's extended result
// code, or 0 for a failure of the connection layer itself (for instance a pool time-out).
struct SqliteError {
  int code = 0;
  std::string message;

  // "SQLite error 2067 (constraint failed): UNIQUE constraint failed: users.username", or the
  // message alone when `code` is 0.
  std::string debug_text() const;
};

// Why the migrator refused or failed. `version` names the migration concerned, where there is one.
struct MigrateError {
  enum class Kind {
    Database,         // the bookkeeping table could not be made or read, or no connection
    Dirty,            // a recorded migration has success = false (partially applied)
    VersionMissing,   // the database records a version the program does not know
    VersionMismatch,  // a recorded checksum differs from the program's
    Execute,          // the migration's SQL failed; its transaction was rolled back
  };
  Kind kind = Kind::Database;
  std::int64_t version = 0;
  SqliteError cause;  // for Database and Execute

  std::string debug_text() const;
};

// A value that did not fit the integer type on the other side.
struct IntConversionError {
  std::string debug_text() const { return "IntConversionError"; }
};

class ApplicationDbError {
 public:
  enum class Kind { Query, Migrations, ToDbInt, FromDbInt };

  static ApplicationDbError query(SqliteError error) { return ApplicationDbError(std::move(error)); }
  static ApplicationDbError migrations(MigrateError error) { return ApplicationDbError(std::move(error)); }
  static ApplicationDbError to_db_int() { return ApplicationDbError(Kind::ToDbInt); }
  static ApplicationDbError from_db_int() { return ApplicationDbError(Kind::FromDbInt); }

  Kind kind() const { return kind_; }
  // The carried error, or nullptr when the error is of another kind.
  const SqliteError* sqlite_error() const { return std::get_if<SqliteError>(&carried_); }
  const MigrateError* migrate_error() const { return std::get_if<MigrateError>(&carried_); }

  // One fixed sentence per kind; never includes the carried error.
  std::string_view display_text() const;
  // The kind's name and the carried error's debug text in parentheses, e.g. "Query(SQLite error …)".
  std::string debug_text() const;

 private:
  explicit ApplicationDbError(SqliteError e) : kind_(Kind::Query), carried_(std::move(e)) {}
  explicit ApplicationDbError(MigrateError e) : kind_(Kind::Migrations), carried_(std::move(e)) {}
  explicit ApplicationDbError(Kind int_kind) : kind_(int_kind), carried_(IntConversionError{}) {}

  Kind kind_;
  std::variant<SqliteError, MigrateError, IntConversionError> carried_;
};

}  // namespace tabulon::application_db
