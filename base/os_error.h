// The kind an operating-system error code belongs to, named as the debug forms of I/O errors show
// it ("NotFound", "PermissionDenied", "WouldBlock", …), and the parts those debug forms share: the
// system's message and the structured diagnostic of an operating-system error.
#pragma once

#include <string>
#include <string_view>

namespace base {

enum class OsErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  Interrupted,
  InvalidInput,
  IsADirectory,
  NotADirectory,
  DirectoryNotEmpty,
  StorageFull,
  ReadOnlyFilesystem,
  FileTooLarge,
  ResourceBusy,  // EBUSY: held by someone else
  CrossesDevices,
  InvalidFilename,
  BrokenPipe,
  TimedOut,
  WouldBlock,  // EAGAIN / EWOULDBLOCK: a non-blocking call that would have to wait
  OutOfMemory,
  Unsupported,
  Uncategorized,
};

OsErrorKind os_error_kind(int code);
std::string_view kind_name(OsErrorKind kind);

// The system's message for an error code ("No such file or directory"); safe on any thread.
std::string os_error_message(int code);

// Os { code: 2, kind: NotFound, message: "No such file or directory" }, the kind named by the
// caller (each kind of I/O error classifies codes its own way).
void append_os_error_debug(std::string& out, int code, std::string_view kind, std::string_view message);

}  // namespace base
