// Whole-file reads and writes for the files the operator chooses. Failures are the system's error
// codes, for the caller's own error form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace tabulon::platform {

// Why a bounded read gave no content.
struct FileReadError {
  enum class Kind {
    System,          // `code` is the system's error code (a directory reads as EISDIR)
    NotRegularFile,  // a device, a pipe or a socket: reading it could block or never end
    TooLarge,        // more than the bound
  };
  Kind kind = Kind::System;
  int code = 0;
};

// The bytes of the regular file at `path` (a symbolic link is followed to what it names), when it
// holds at most `max_bytes`. Nothing but a regular file is opened, and the file opened is the one
// that was checked; one that grows past the bound while it is read is refused too. Memory: the
// file's size, once.
base::Expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                             std::size_t max_bytes);

// Why a write left the file as it was.
struct FileWriteError {
  enum class Kind {
    System,          // `code` is the system's error code (a folder is EISDIR, a loop of links ELOOP)
    NotRegularFile,  // a device, a pipe or a socket: it would be replaced by a plain file
  };
  Kind kind = Kind::System;
  int code = 0;
};

// Writes `content` to a new temporary file beside the file `path` names, flushes it to the disk and
// renames it over that file, so that it holds either its old content or the whole new one. A
// symbolic link is followed, link by link, to the file it names, as editors do: that file is
// written and the link stays; a link to a file not there yet (a dangling one) creates it, in a
// folder that must exist. A file that is replaced keeps its permissions; a new one gets 0644. The
// temporary file is removed on failure.
base::Expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view content);

}  // namespace tabulon::platform
