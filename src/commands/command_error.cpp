/*
 * Turns the failures behind a command into the text the page receives. A wrapped error renders
 * itself through its own debug_text(), and CommandError::display() puts a fixed sentence in front,
 * chosen by the kind. Kind and carried value must belong together, because std::get throws
 * std::bad_variant_access on another alternative; the constructor is private and the static
 * factories pair them. emitted() leads from the event layer into this: a failed emit comes back as
 * a framework error.
 */
#include "commands/command_error.h"

#include "base/os_error.h"
#include "messages/startup_messages.h"
#include "orvek/debug_text.h"

namespace tabulon::commands {

namespace {

// The error kind an operating-system code belongs to, named as the file error's debug form shows it.
std::string_view io_kind_of(int code) { return base::kind_name(base::os_error_kind(code)); }

std::string_view emit_kind_name(messages::EmitError::Kind kind) {
  switch (kind) {
    case messages::EmitError::Kind::IllegalName: return "IllegalName";
    case messages::EmitError::Kind::Serialisation: return "Serialisation";
    case messages::EmitError::Kind::Delivery: return "Delivery";
  }
  // Reached only by a value that is none of the enumerators; without it the function would end
  // without returning anything.
  return "Delivery";
}

}  // namespace

FrameworkError FrameworkError::from(const messages::EmitError& error) {
  return {std::string(emit_kind_name(error.kind)), error.detail};
}

std::string FrameworkError::debug_text() const { return kind + "(" + details + ")"; }

FileIoError FileIoError::from_errno(int code) { return {code, std::string(io_kind_of(code)), base::os_error_message(code)}; }

FileIoError FileIoError::custom(std::string kind, std::string message) {
  return {std::nullopt, std::move(kind), std::move(message)};
}

std::string FileIoError::debug_text() const {
  // Without a system code the message stands alone, so a kind passed to custom() does not appear
  // in this text.
  if (!os_code) return message;
  std::string text;
  base::append_os_error_debug(text, *os_code, kind, message);
  return text;
}

std::string SerializationError::debug_text() const {
  std::string text = "Error(";
  orvek::append_debug_quoted(text, message);
  text += ", line: " + std::to_string(line) + ", column: " + std::to_string(column) + ")";
  return text;
}

std::string CommandError::display() const {
  switch (kind_) {
    case Kind::Framework:
      return std::string(messages::kFrameworkName) + " framework error: " +
             std::get<FrameworkError>(carried_).debug_text();
    case Kind::Io:
      return "File I/O error: " + std::get<FileIoError>(carried_).debug_text();
    case Kind::FilePath:
      return "File path not in the expected format: " + std::string(std::get<std::string_view>(carried_));
    case Kind::Serialization:
      return "Could not serialize or deserialize data: " +
             std::get<SerializationError>(carried_).debug_text();
    case Kind::Database:
      return "Could not access app database: " +
             std::get<application_db::ApplicationDbError>(carried_).debug_text();
    case Kind::IncorrectWindow: {
      const auto& only = std::get<OnlyWindow>(carried_);
      std::string text = "Command called from incorrect window: ";
      // For export_gage_calibration, bound to "main", this ends in: export_gage_calibration can
      // only be called via the 'main' window.
      text.append(only.command).append(" can only be called via the '").append(only.window).append("' window");
      return text;
    }
    case Kind::NonlinearCorrectionMissing:
      return "Nonlinear correction required for operation, but was not present";
    case Kind::InsufficientRole:
      return "Current user does not have sufficient role to perform this operation";
    case Kind::InvalidArgument:
      return "Invalid argument provided to command: " + std::string(std::get<std::string_view>(carried_));
    case Kind::IncompleteMeasurement:
      return "Operation requires measurement data, but measurement data is not complete";
    case Kind::UserManagementDisabled:
      return "User management is disabled";
    case Kind::XOnlyMode:
      return "Operation not permitted in X-only mode";
  }
  // The switch has no default, so compiler warnings can point out a kind added without a text;
  // such a kind would display as an empty string.
  return {};
}

base::Expected<void, CommandError> emitted(const messages::EmitResult& result) {
  if (!result) return base::unexpected(CommandError::framework(result.error()));
  return {};
}

}  // namespace tabulon::commands
