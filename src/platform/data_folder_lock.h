// One program per data folder: an exclusive lock (flock) on a lock file in the folder, held until
// the lock object goes or the process ends, however it ends. The session bus only keeps one
// program per desktop session; this keeps one per database, whoever starts the other and from
// wherever. The lock file names the process that holds it, so that a refused start can say which.
// A lock file left by a program that was killed holds no lock and is taken over.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/unique_handles.h"

namespace tabulon::platform {

inline constexpr std::string_view kDataFolderLockFileName = "tabulon.lock";

// Why the lock is not this process's.
struct DataFolderLockRefusal {
  enum class Kind {
    HeldByOther,  // another process holds it; `holder` is the one the lock file names, when it names one
    System,       // the lock file could not be opened or locked; `code` is the system's error code
  };
  Kind kind = Kind::System;
  std::optional<pid_t> holder;
  int code = 0;
};

// The refusal as the start-up shows it after its context: "Another copy of the program (process
// 1234) is using it", or the system's message and code, "Permission denied (os error 13)".
std::string refusal_text(const DataFolderLockRefusal& refusal);

class DataFolderLock {
 public:
  explicit DataFolderLock(std::filesystem::path folder) : folder_(std::move(folder)) {}
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  DataFolderLock(DataFolderLock&&) = delete;
  DataFolderLock& operator=(DataFolderLock&&) = delete;
  ~DataFolderLock() = default;

  // Takes the lock unless this object holds it already; without waiting. Safe on any thread.
  // A missing folder is a System refusal (ENOENT), one marked read-only EACCES: the lock file is
  // the only thing made here, and not in such a folder.
  base::Expected<void, DataFolderLockRefusal> hold();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::mutex mutex_;
  const std::filesystem::path folder_;
  base::UniqueFd<> file_;  // open, and locked, while held
};

}  // namespace tabulon::platform
