/*
 * Compares the sentences that display() yields for command errors with literal text, so a changed
 * word or punctuation mark fails. Errors that wrap another one carry its text inside their own
 * sentence. The database rows of the table take the expected inner part from the wrapped error's
 * debug_text(), so they pin the surrounding sentence only. The later tests look at the debug form
 * itself: that it keeps SQLite's code and whole message, and that it escapes quotes.
 */
#include "commands/command_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tabulon::commands {
namespace {

using application_db::ApplicationDbError;
using application_db::SqliteError;

TEST(CommandError, DisplaysItsExactText) {
  // Built once because the table uses it twice: wrapped in a command error, and as the source of
  // the expected debug text.
  const ApplicationDbError unique =
      ApplicationDbError::query(SqliteError{2067, "UNIQUE constraint failed: camera_overlay_vector.name"});
  struct Case {
    CommandError error;
    std::string text;
  };
  const Case cases[] = {
      {CommandError::framework(messages::EmitError::delivery("page is gone")),
       "GTK framework error: Delivery(page is gone)"},
      {CommandError::io(FileIoError::from_errno(ENOENT)),
       "File I/O error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
      // Without a system error there is only the carried text to show.
      {CommandError::io(FileIoError::custom("InvalidData", "stream did not contain valid UTF-8")),
       "File I/O error: stream did not contain valid UTF-8"},
      {CommandError::file_path("Calibration Data can only be saved to a local directory on this version"),
       "File path not in the expected format: Calibration Data can only be saved to a local directory on this "
       "version"},
      {CommandError::serialization({"EOF while parsing an object", 3, 1}),
       "Could not serialize or deserialize data: Error(\"EOF while parsing an object\", line: 3, column: 1)"},
      // The database error shows its debug form (variant name, carried error), never its sentence.
      {CommandError::database(unique), "Could not access app database: " + unique.debug_text()},
      {CommandError::database(ApplicationDbError::to_db_int()),
       "Could not access app database: " + ApplicationDbError::to_db_int().debug_text()},
      {CommandError::incorrect_window("record_measurements_to_csv", "main"),
       "Command called from incorrect window: record_measurements_to_csv can only be called via the 'main' "
       "window"},
      {CommandError::nonlinear_correction_missing(),
       "Nonlinear correction required for operation, but was not present"},
      {CommandError::insufficient_role(), "Current user does not have sufficient role to perform this operation"},
      {CommandError::invalid_argument("username indicates last admin user"),
       "Invalid argument provided to command: username indicates last admin user"},
      {CommandError::incomplete_measurement(),
       "Operation requires measurement data, but measurement data is not complete"},
      {CommandError::user_management_disabled(), "User management is disabled"},
      {CommandError::x_only_mode(), "Operation not permitted in X-only mode"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(CommandError, DatabaseTextCarriesSqlitesCodeAndMessageWhole) {
  // Long enough that a length limit anywhere on the way through the two wrapping errors would be
  // likely to show.
  const std::string long_message(5000, 'x');
  const std::string text =
      CommandError::database(ApplicationDbError::query(SqliteError{19, long_message})).display();
  // With 0 as the last position to try, rfind can match only at the start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("Could not access app database: Query(", 0), 0u);
  // The message consists of x alone, so among the inputs only the error code can supply these
  // digits.
  EXPECT_NE(text.find("19"), std::string::npos);
  EXPECT_NE(text.find(long_message), std::string::npos);
  EXPECT_EQ(text.find("application database failed to execute query"), std::string::npos);
}

TEST(CommandError, QuotesCarriedMessagesInTheirDebugForm) {
  // The quote inside the message must come out with a backslash before it, while the backticks
  // stay as they are.
  EXPECT_EQ(SerializationError({"expected `\"` here", 1, 9}).debug_text(),
            "Error(\"expected `\\\"` here\", line: 1, column: 9)");
}

}  // namespace
}  // namespace tabulon::commands
