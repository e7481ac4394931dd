// The error of most command bodies. Its display text is what the page shows the operator, so the
// texts are fixed byte for byte; a wrapped error appears in its debug form, never shortened.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "application_db/application_db_error.h"
#include "base/expected.h"
#include "messages/events.h"

namespace tabulon::commands {

// A failure of the desktop shell (an event that could not be emitted, a window request that
// failed). Debug form: the kind followed by its details in parentheses, "Delivery(page gone)".
struct FrameworkError {
  std::string kind;
  std::string details;

  static FrameworkError from(const messages::EmitError& error);
  std::string debug_text() const;
};

// A file input/output failure, what the error's Io variant carries. Debug form of an
// operating-system error, its structured diagnostic:
//   Os { code: 2, kind: NotFound, message: "No such file or directory" }
// A failure without a system code carries only a text, and that text is all it shows:
//   stream did not contain valid UTF-8
// The device library's orvek::devices::IoError (orvek/devices/errors.h), a serial port's failure,
// shares the operating-system form (base/os_error.h) but is another error: the log shows its own
// failures as Custom { kind, error }, and it names fewer kinds, those of a serial port.
struct FileIoError {
  std::optional<int> os_code;
  std::string kind;
  std::string message;

  static FileIoError from_errno(int code);
  static FileIoError custom(std::string kind, std::string message);
  std::string debug_text() const;
};

// A failure of the JSON reader or writer, with the position where reading stopped.
// Debug form: Error("expected value", line: 3, column: 1)
struct SerializationError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  std::string debug_text() const;
};

// A text fixed where the error is raised: only a literal can become one.
class FixedText {
 public:
  template <std::size_t N>
  consteval FixedText(const char (&text)[N]) : text_(text, N - 1) {}

  constexpr std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

class CommandError {
 public:
  enum class Kind {
    Framework,
    Io,
    FilePath,
    Serialization,
    Database,
    IncorrectWindow,
    NonlinearCorrectionMissing,
    InsufficientRole,
    InvalidArgument,
    IncompleteMeasurement,
    UserManagementDisabled,
    XOnlyMode,
  };

  static CommandError framework(FrameworkError error) { return {Kind::Framework, std::move(error)}; }
  static CommandError framework(const messages::EmitError& error) { return framework(FrameworkError::from(error)); }
  static CommandError io(FileIoError error) { return {Kind::Io, std::move(error)}; }
  static CommandError file_path(FixedText text) { return {Kind::FilePath, text.view()}; }
  static CommandError serialization(SerializationError error) { return {Kind::Serialization, std::move(error)}; }
  static CommandError database(application_db::ApplicationDbError error) { return {Kind::Database, std::move(error)}; }
  // "<command> can only be called via the '<window>' window"; both names are the command table's,
  // which lives as long as the program.
  static CommandError incorrect_window(std::string_view command, std::string_view window) {
    return {Kind::IncorrectWindow, OnlyWindow{command, window}};
  }
  static CommandError nonlinear_correction_missing() { return {Kind::NonlinearCorrectionMissing, {}}; }
  static CommandError insufficient_role() { return {Kind::InsufficientRole, {}}; }
  static CommandError invalid_argument(FixedText text) { return {Kind::InvalidArgument, text.view()}; }
  static CommandError incomplete_measurement() { return {Kind::IncompleteMeasurement, {}}; }
  static CommandError user_management_disabled() { return {Kind::UserManagementDisabled, {}}; }
  static CommandError x_only_mode() { return {Kind::XOnlyMode, {}}; }

  Kind kind() const { return kind_; }
  // The text the page receives.
  std::string display() const;

 private:
  struct OnlyWindow {
    std::string_view command;
    std::string_view window;
  };
  using Carried = std::variant<std::monostate, std::string_view, OnlyWindow, FrameworkError, FileIoError,
                               SerializationError, application_db::ApplicationDbError>;
  CommandError(Kind kind, Carried carried) : kind_(kind), carried_(std::move(carried)) {}

  Kind kind_;
  Carried carried_;
};

// An event's emit result as a command body's: a failed emit is a framework error.
base::Expected<void, CommandError> emitted(const messages::EmitResult& result);

}  // namespace tabulon::commands
