// Whole-file reads and writes for the files the operator chooses. Failures are the system's error
// codes, for the caller's own error form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "wire/expected.h"

namespace tabulon::platform {

// The file's bytes.
wire::Expected<std::string, int> read_whole_file(const std::filesystem::path& path);

// Writes `content` to a new temporary file beside `path`, flushes it to the disk and renames it
// over `path`, so that `path` holds either its old content or the whole new one. A file that is
// replaced keeps its permissions; a new one gets 0644. The temporary file is removed on failure.
wire::Expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace tabulon::platform
