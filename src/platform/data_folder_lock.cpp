#include "platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>

#include "base/os_error.h"

namespace tabulon::platform {
namespace {

constexpr mode_t kLockFileMode = 0644;

// Close-on-exec: a program started from this one (a browser for a link) must not keep the lock
// after this one has ended. No link is followed, and a pipe in its place cannot block the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

// The process the lock file names, read from its start; none when it names none (a holder that
// could not write it, or one that is writing it at this moment).
std::optional<pid_t> named_holder(int fd) {
  std::array<char, 32> text{};
  ssize_t got = -1;
  do {
    got = ::pread(fd, text.data(), text.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  pid_t pid = 0;
  const char* end = text.data() + got;
  const auto [stop, error] = std::from_chars(text.data(), end, pid);
  if (error != std::errc() || pid <= 0 || (stop != end && *stop != '\n')) return std::nullopt;
  return pid;
}

// Writes this process's id over what an earlier holder left. A failure leaves the lock held and
// only a later refusal without the holder's number.
void name_this_process(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  ssize_t written = -1;
  do {
    written = ::pwrite(fd, text.data(), text.size(), 0);
  } while (written < 0 && errno == EINTR);
}

}  // namespace

std::string refusal_text(const DataFolderLockRefusal& refusal) {
  if (refusal.kind == DataFolderLockRefusal::Kind::HeldByOther) {
    return refusal.holder ? "Another copy of the program (process " + std::to_string(*refusal.holder) + ") is using it"
                          : std::string("Another copy of the program is using it");
  }
  return base::os_error_message(refusal.code) + " (os error " + std::to_string(refusal.code) + ")";
}

base::Expected<void, DataFolderLockRefusal> DataFolderLock::hold() {
  std::lock_guard lock(mutex_);
  if (file_) return {};
  const auto system = [](int code) {
    return base::unexpected(DataFolderLockRefusal{DataFolderLockRefusal::Kind::System, std::nullopt, code});
  };
  const std::filesystem::path path = folder_ / kDataFolderLockFileName;
  // A folder marked read-only (no write permission bit at all) gets no lock file, not even from
  // root, who could write it: the start-up reports such a folder and makes nothing in it.
  struct stat folder {};
  const bool marked_read_only =
      ::stat(folder_.c_str(), &folder) == 0 && (folder.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  // Read-only when the file is another user's: the lock needs no write access, only the holder's
  // number does.
  bool writable = true;
  base::UniqueFd<> file(::open(path.c_str(), O_RDWR | (marked_read_only ? 0 : O_CREAT) | kOpenFlags, kLockFileMode));
  if (!file && errno == EACCES) {
    writable = false;
    file.reset(::open(path.c_str(), O_RDONLY | kOpenFlags));
  }
  if (!file) return system(marked_read_only && errno == ENOENT ? EACCES : errno);

  int locked = -1;
  do {
    locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    if (errno == EWOULDBLOCK) {
      return base::unexpected(
          DataFolderLockRefusal{DataFolderLockRefusal::Kind::HeldByOther, named_holder(file.get()), 0});
    }
    return system(errno);
  }
  if (writable) name_this_process(file.get());
  file_ = std::move(file);
  return {};
}

}  // namespace tabulon::platform
