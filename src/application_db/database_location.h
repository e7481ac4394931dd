// Where the database file lives and how an older per-user copy is brought over. The copy never
// replaces a file, never follows a symbolic link, and leaves no partial file behind when it fails.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/expected.h"
#include "messages/startup_messages.h"
#include "platform/folders.h"

namespace tabulon::application_db {

inline constexpr std::string_view kDatabaseFileName = "persistence-1.db";

// The current database file: the machine-wide data folder joined with the file name.
std::filesystem::path current_database_path(const std::filesystem::path& machine_data_dir);

// Creates `folder` and whichever of its parents are missing, each with mode 0700 (the usual for
// what a program makes under the home folder). Nothing when `folder` is already there.
std::error_code create_private_folders(const std::filesystem::path& folder);

// The legacy database file: the per-user application-data folder joined with the file name. The
// folder and its missing parents are created when its metadata cannot be read; the file itself is
// not looked at. Failures: FrameworkRuntime "Base data path must be resolved on startup" when
// the folder cannot be named, Io "Failed to create data directory" when creating it fails.
base::Expected<std::filesystem::path, messages::StartupFailure> resolve_database_path(const platform::Environment& env);

// Whether something is at `path`, without following a final symbolic link: Unknown when the
// system cannot tell (for example access is denied on the way).
enum class FileExistence { Present, Absent, Unknown };
FileExistence file_existence(const std::filesystem::path& path);

enum class LegacyCopy {
  NotNeeded,     // the current file is there, or it cannot be established that it is absent
  NoLegacyFile,  // nothing to bring over
  Copied,
};

// Copies the regular file `legacy` to `target` through a synced temporary file beside `target`,
// then links it into place without replacing anything. `legacy` stays. NotNeeded when `target`
// appeared in the meantime. A symbolic link or a non-regular file at `legacy` is an error.
base::Expected<LegacyCopy, std::error_code> copy_database_file(const std::filesystem::path& legacy,
                                                               const std::filesystem::path& target);

// The start-up's legacy step: only when `current` is definitely absent, resolves the legacy path
// and, when a regular file is there, copies it to `current`. A symbolic link there is logged at
// warning level and treated as no file. A failed copy is Io "Failed to locate old db location".
base::Expected<LegacyCopy, messages::StartupFailure> copy_legacy_database_if_needed(
    const platform::Environment& env, const std::filesystem::path& current);

// "No such file or directory (os error 2)": the system's message and the code.
std::string os_error_text(const std::error_code& error);

}  // namespace tabulon::application_db
