// The kind an operating-system error code belongs to, named as the debug forms of I/O errors show
// it ("NotFound", "PermissionDenied", "WouldBlock", …).
#pragma once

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

}  // namespace base
