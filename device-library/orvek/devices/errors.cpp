/*
 * Classifies system error codes and renders the library's errors as single-line text. The
 * append_debug overloads nest: a connection error appends its source, which may in turn append an
 * I/O error, all into one string owned by the caller, and the debug_text functions merely start
 * that string. An IoError's os_code selects its form everywhere here, zero meaning an error raised
 * by the library itself.
 */
#include "orvek/devices/errors.h"

#include <cerrno>
#include <type_traits>

#include "base/os_error.h"
#include "orvek/debug_text.h"

namespace orvek::devices {
namespace {

IoErrorKind kind_of_errno(int code) {
  // A serial port that vanished, or never was, is not found, whatever the system calls it.
  if (code == ENODEV || code == ENXIO) return IoErrorKind::NotFound;
  switch (base::os_error_kind(code)) {
    case base::OsErrorKind::NotFound: return IoErrorKind::NotFound;
    case base::OsErrorKind::PermissionDenied: return IoErrorKind::PermissionDenied;
    case base::OsErrorKind::ResourceBusy: return IoErrorKind::ResourceBusy;
    case base::OsErrorKind::WouldBlock: return IoErrorKind::WouldBlock;
    case base::OsErrorKind::TimedOut: return IoErrorKind::TimedOut;
    case base::OsErrorKind::BrokenPipe: return IoErrorKind::BrokenPipe;
    case base::OsErrorKind::InvalidInput: return IoErrorKind::InvalidInput;
    // Codes without a kind of their own end here, EIO for example; the number survives in os_code.
    // UnexpectedEof is never derived from an errno.
    default: return IoErrorKind::Other;
  }
}

// Leaves the brace open: the caller may add a source field and must then append the closing " }".
void append_variant_name_and_port(std::string& out, std::string_view variant, const std::string& port,
                                  SerialBaudRate baud) {
  out += variant;
  out += " { port: ";
  append_debug_quoted(out, port);
  out += ", baud: ";
  append_debug(out, baud);
}

}  // namespace

std::string_view kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::ResourceBusy: return "ResourceBusy";
    case IoErrorKind::WouldBlock: return "WouldBlock";
    case IoErrorKind::TimedOut: return "TimedOut";
    case IoErrorKind::BrokenPipe: return "BrokenPipe";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::Other: return "Other";
  }
  // Reached only when the value is none of the enumerators; the switch has no default, so a
  // compiler can warn about a missing one.
  return "Other";
}

// The code must not be 0, since that value marks the library's own errors and would be printed in
// the Custom form. The message text is fetched here, once, and stored with the error.
IoError IoError::from_errno(int code) { return IoError{kind_of_errno(code), code, base::os_error_message(code)}; }

IoError IoError::custom(IoErrorKind kind, std::string message) { return IoError{kind, 0, std::move(message)}; }

void append_debug(std::string& out, const IoError& error) {
  // The system form shows the number as well as the kind, so two codes that share the kind Other
  // can still be told apart in the log.
  if (error.os_code != 0) {
    base::append_os_error_debug(out, error.os_code, kind_name(error.kind), error.message);
  } else {
    out += "Custom { kind: ";
    out += kind_name(error.kind);
    out += ", error: ";
    append_debug_quoted(out, error.message);
    out += " }";
  }
}

std::string display_text(const IoError& error) {
  if (error.os_code == 0) return error.message;
  return error.message + " (os error " + std::to_string(error.os_code) + ")";
}

void append_debug(std::string& out, const MessageParseError& error) {
  if (const auto* parse = error.parse_error()) {
    out += "SerialParseError(";
    append_debug_quoted(out, parse->text);
    out += ")";
  } else if (const auto* utf8 = error.utf8_error()) {
    out += "FromUtf8Error(FromUtf8Error { bytes: ";
    append_debug_bytes(out, utf8->bytes);
    out += ", error: Utf8Error { valid_up_to: ";
    out += std::to_string(utf8->error.valid_up_to);
    out += ", error_len: ";
    // No length means that the text ended in the middle of a sequence, rather than holding a wrong
    // byte. An error at index 1 without a length prints "valid_up_to: 1, error_len: None".
    out += utf8->error.error_len ? "Some(" + std::to_string(*utf8->error.error_len) + ")" : "None";
    out += " } })";
  } else {
    out += "IoError(";
    // The dereference relies on the variant having just three alternatives, two of which were
    // ruled out above. A new alternative needs its own branch before this one, here and in
    // display_text.
    append_debug(out, *error.io_error());
    out += ")";
  }
}

std::string debug_text(const MessageParseError& error) {
  std::string out;
  append_debug(out, error);
  return out;
}

// Unlike the debug text, this names neither the error type nor the offending bytes, only the
// reason and its position.
std::string display_text(const MessageParseError& error) {
  if (const auto* parse = error.parse_error()) return std::string(parse->text);
  if (const auto* utf8 = error.utf8_error()) {
    const Utf8Error& e = utf8->error;
    if (e.error_len) {
      return "invalid utf-8 sequence of " + std::to_string(*e.error_len) + " bytes from index " +
             std::to_string(e.valid_up_to);
    }
    return "incomplete utf-8 byte sequence from index " + std::to_string(e.valid_up_to);
  }
  return display_text(*error.io_error());
}

void append_debug(std::string& out, const SerialPortError& error) {
  out += "Error { kind: ";
  switch (error.kind) {
    case SerialPortError::Kind::NoDevice: out += "NoDevice"; break;
    case SerialPortError::Kind::InvalidInput: out += "InvalidInput"; break;
    case SerialPortError::Kind::Unknown: out += "Unknown"; break;
    case SerialPortError::Kind::Io:
      out += "Io(";
      // Only this kind carries a meaningful io_kind; the other three leave it out of the text.
      out += kind_name(error.io_kind);
      out += ")";
      break;
  }
  out += ", description: ";
  append_debug_quoted(out, error.description);
  out += " }";
}

void append_debug(std::string& out, const DeviceConnectionError& error) {
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // Both failures with a source print it between the port fields and the closing brace,
        // which is added once for all alternatives after the chain.
        if constexpr (std::is_same_v<E, SerialPortConnectionFailed>) {
          append_variant_name_and_port(out, "SerialPortConnectionFailed", e.port, e.baud);
          out += ", source: ";
          append_debug(out, e.source);
        } else if constexpr (std::is_same_v<E, SerialPortCommunicationFailed>) {
          append_variant_name_and_port(out, "SerialPortCommunicationFailed", e.port, e.baud);
          out += ", source: ";
          append_debug(out, e.source);
        } else if constexpr (std::is_same_v<E, DeviceNotTeravaneDevice>) {
          append_variant_name_and_port(out, "DeviceNotTeravaneDevice", e.port, e.baud);
        } else {
          // The last branch takes whatever is left, today only DeviceNotQueryable. A further
          // alternative with the same port and baud fields would compile and be printed under this
          // name, so give it a branch of its own.
          append_variant_name_and_port(out, "DeviceNotQueryable", e.port, e.baud);
        }
        out += " }";
      },
      error);
}

std::string debug_text(const DeviceConnectionError& error) {
  std::string out;
  append_debug(out, error);
  return out;
}

}  // namespace orvek::devices
