/*
 * Forms the texts of database errors at two levels. The display text is a fixed sentence chosen by
 * kind alone, while the debug text nests: the outer error wraps the text of what it carries, and a
 * migration error appends its SQLite cause where it has one. A locked database during migration 3
 * thus reads "Migrations(while executing migration 3: SQLite error 5 (database is locked): …)".
 */
#include "application_db/application_db_error.h"

#include <sqlite3.h>

namespace tabulon::application_db {

std::string SqliteError::debug_text() const {
  if (code == 0) return message;
  return "SQLite error " + std::to_string(code) + " (" + sqlite3_errstr(code) + "): " + message;
}

std::string MigrateError::debug_text() const {
  const std::string v = std::to_string(version);
  switch (kind) {
    case Kind::Database:
      return "migration bookkeeping failed: " + cause.debug_text();
    case Kind::Dirty:
      return "migration " + v + " is partially applied; fix it and remove its row to go on";
    case Kind::VersionMissing:
      return "migration " + v + " was previously applied but is missing in the resolved migrations";
    case Kind::VersionMismatch:
      return "migration " + v + " was previously applied but has been modified";
    case Kind::Execute:
      return "while executing migration " + v + ": " + cause.debug_text();
  }
  return "unknown migration error";
}

std::string_view ApplicationDbError::display_text() const {
  switch (kind_) {
    case Kind::Query:
      return "application database failed to execute query";
    case Kind::Migrations:
      return "application database failed to perform migrations";
    case Kind::ToDbInt:
      return "integer type failed to convert to database format";
    case Kind::FromDbInt:
      return "integer type failed to convert to application format";
  }
  return "application database failed to execute query";
}

std::string ApplicationDbError::debug_text() const {
  // Indexed by the numeric value of kind_, so the names must stay in the order of the Kind
  // enumerators.
  static constexpr std::string_view names[] = {"Query", "Migrations", "ToDbInt", "FromDbInt"};
  // Works for whichever alternative is held because all three have a debug_text method.
  const std::string inner = std::visit([](const auto& e) { return e.debug_text(); }, carried_);
  return std::string(names[static_cast<int>(kind_)]) + "(" + inner + ")";
}

}  // namespace tabulon::application_db
