/*
 * Turns errno codes into the parts of a debug text. A code is classified by os_error_kind and the
 * result named by kind_name, while os_error_message asks the system for its wording.
 * append_os_error_debug only assembles what it is handed, so the caller picks the kind and the
 * message and nothing checks that they match the code.
 */
#include "base/os_error.h"

#include <cerrno>
#include <cstring>

#include "base/debug_text.h"

namespace base {

// Several codes can share a kind: EACCES and EPERM both give PermissionDenied. A code without a
// case, 0 included, gives Uncategorized.
OsErrorKind os_error_kind(int code) {
  switch (code) {
    case ENOENT: return OsErrorKind::NotFound;
    case EACCES:
    case EPERM: return OsErrorKind::PermissionDenied;
    case EEXIST: return OsErrorKind::AlreadyExists;
    case EINTR: return OsErrorKind::Interrupted;
    case EINVAL: return OsErrorKind::InvalidInput;
    case EISDIR: return OsErrorKind::IsADirectory;
    case ENOTDIR: return OsErrorKind::NotADirectory;
    case ENOTEMPTY: return OsErrorKind::DirectoryNotEmpty;
    case ENOSPC: return OsErrorKind::StorageFull;
    case EROFS: return OsErrorKind::ReadOnlyFilesystem;
    case EFBIG: return OsErrorKind::FileTooLarge;
    case EBUSY: return OsErrorKind::ResourceBusy;
    case EXDEV: return OsErrorKind::CrossesDevices;
    case ENAMETOOLONG: return OsErrorKind::InvalidFilename;
    case EPIPE: return OsErrorKind::BrokenPipe;
    case ETIMEDOUT: return OsErrorKind::TimedOut;
    // A separate case for EWOULDBLOCK would be a duplicate label and not compile.
    case EAGAIN: return OsErrorKind::WouldBlock;  // EWOULDBLOCK is the same code here
    case ENOMEM: return OsErrorKind::OutOfMemory;
    case ENOSYS:
    case ENOTSUP: return OsErrorKind::Unsupported;
    default: return OsErrorKind::Uncategorized;
  }
}

std::string_view kind_name(OsErrorKind kind) {
  switch (kind) {
    case OsErrorKind::NotFound: return "NotFound";
    case OsErrorKind::PermissionDenied: return "PermissionDenied";
    case OsErrorKind::AlreadyExists: return "AlreadyExists";
    case OsErrorKind::Interrupted: return "Interrupted";
    case OsErrorKind::InvalidInput: return "InvalidInput";
    case OsErrorKind::IsADirectory: return "IsADirectory";
    case OsErrorKind::NotADirectory: return "NotADirectory";
    case OsErrorKind::DirectoryNotEmpty: return "DirectoryNotEmpty";
    case OsErrorKind::StorageFull: return "StorageFull";
    case OsErrorKind::ReadOnlyFilesystem: return "ReadOnlyFilesystem";
    case OsErrorKind::FileTooLarge: return "FileTooLarge";
    case OsErrorKind::ResourceBusy: return "ResourceBusy";
    case OsErrorKind::CrossesDevices: return "CrossesDevices";
    case OsErrorKind::InvalidFilename: return "InvalidFilename";
    case OsErrorKind::BrokenPipe: return "BrokenPipe";
    case OsErrorKind::TimedOut: return "TimedOut";
    case OsErrorKind::WouldBlock: return "WouldBlock";
    case OsErrorKind::OutOfMemory: return "OutOfMemory";
    case OsErrorKind::Unsupported: return "Unsupported";
    case OsErrorKind::Uncategorized: return "Uncategorized";
  }
  // Reached only when kind holds a value outside the enumerators. As the switch has no default, a
  // compiler can warn about an enumerator added without a name.
  return "Uncategorized";
}

// The returned string is a copy made before buffer goes out of scope, so callers may keep it. A
// code the system doesn't know still gives a text, such as "Unknown error 9999".
std::string os_error_message(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not be in `buffer`.
  return {strerror_r(code, buffer, sizeof buffer)};
}

// Appends to out and keeps what it holds. The kind is written bare, while the message is quoted
// and escaped, so a quote or line break in it can't end the field early.
void append_os_error_debug(std::string& out, int code, std::string_view kind, std::string_view message) {
  out += "Os { code: ";
  out += std::to_string(code);
  out += ", kind: ";
  out += kind;
  out += ", message: ";
  append_debug_quoted(out, message);
  out += " }";
}

}  // namespace base
