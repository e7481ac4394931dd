#include "application_db/database_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/log/log.h"

namespace tabulon::application_db {
namespace {

constexpr std::string_view kTarget = "tabulon_lib::application_db";

std::error_code last_os_error() { return {errno, std::generic_category()}; }

// A file descriptor closed when it goes away.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the failure, which for a written file can be the write's.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// A uniquely named temporary file, removed when it goes away unless it was released.
class TempFile {
 public:
  static base::Expected<TempFile, std::error_code> create_beside(const std::filesystem::path& target) {
    std::string name = target.string() + ".copy-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return base::unexpected(last_os_error());
    return TempFile(std::move(name), fd);
  }
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  bool close() { return fd_.close(); }

 private:
  TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  Fd fd_;
};

std::error_code copy_contents(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      done += put;
    }
  }
}

// Moves `from` to `to` only when nothing is at `to`: a hard link where the file system has them,
// else a rename that refuses to replace. False with EEXIST when `to` is taken.
std::error_code move_without_replacing(const std::string& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  const int link_error = errno;
  if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != ENOSYS) {
    return {link_error, std::generic_category()};
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return last_os_error();
}

void sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::error_code create_private_folders(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return {};
  // The missing levels, outermost first: on a fresh account even ~/.local may not exist yet.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path level = folder; !level.empty(); level = level.parent_path()) {
    if (::stat(level.c_str(), &info) == 0) break;
    missing.insert(missing.begin(), level);
    if (level == level.parent_path()) break;
  }
  for (const std::filesystem::path& level : missing) {
    // Someone else may make the same level at the same moment: that is as good as making it.
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return last_os_error();
  }
  return {};
}

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::filesystem::path current_database_path(const std::filesystem::path& machine_data_dir) {
  return machine_data_dir / kDatabaseFileName;
}

base::Expected<std::filesystem::path, messages::StartupFailure> resolve_database_path(
    const platform::Environment& env) {
  auto folder = platform::roaming_app_data_dir(env);
  if (!folder) {
    return base::unexpected(
        messages::StartupFailure::framework_runtime("Base data path must be resolved on startup", folder.error()));
  }
  if (auto failed = create_private_folders(*folder)) {
    return base::unexpected(messages::StartupFailure::io("Failed to create data directory", os_error_text(failed)));
  }
  // Joining the file name cannot fail here, so "Database storage path must be resolved on
  // startup" has no cause on this platform.
  return *folder / kDatabaseFileName;
}

FileExistence file_existence(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return FileExistence::Present;
  if (errno == ENOENT || errno == ENOTDIR) return FileExistence::Absent;
  return FileExistence::Unknown;
}

base::Expected<LegacyCopy, std::error_code> copy_database_file(const std::filesystem::path& legacy,
                                                               const std::filesystem::path& target) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; O_NOFOLLOW refuses links.
  Fd source(::open(legacy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (source.get() < 0) return base::unexpected(last_os_error());
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return base::unexpected(last_os_error());
  if (!S_ISREG(info.st_mode)) return base::unexpected(std::make_error_code(std::errc::invalid_argument));
  ::fcntl(source.get(), F_SETFL, 0);

  auto temp = TempFile::create_beside(target);
  if (!temp) return base::unexpected(temp.error());
  if (::fchmod(temp->fd(), info.st_mode & 0777) != 0) return base::unexpected(last_os_error());
  if (auto failed = copy_contents(source.get(), temp->fd())) return base::unexpected(failed);
  if (::fsync(temp->fd()) != 0) return base::unexpected(last_os_error());
  if (!temp->close()) return base::unexpected(last_os_error());

  if (auto failed = move_without_replacing(temp->path(), target)) {
    if (failed == std::errc::file_exists) return LegacyCopy::NotNeeded;
    return base::unexpected(failed);
  }
  sync_folder(target.parent_path());
  return LegacyCopy::Copied;  // the temporary name is removed with `temp`
}

base::Expected<LegacyCopy, messages::StartupFailure> copy_legacy_database_if_needed(
    const platform::Environment& env, const std::filesystem::path& current) {
  if (file_existence(current) != FileExistence::Absent) return LegacyCopy::NotNeeded;
  auto legacy = resolve_database_path(env);
  if (!legacy) return base::unexpected(std::move(legacy).error());
  if (file_existence(*legacy) != FileExistence::Present) return LegacyCopy::NoLegacyFile;
  // A link may point anywhere, even at another user's file: it is never followed, and it does not
  // stop the start either.
  if (std::error_code error; std::filesystem::is_symlink(*legacy, error)) {
    log::warn(kTarget, "the older database is a symbolic link and is not copied", {{"path", legacy->string()}});
    return LegacyCopy::NoLegacyFile;
  }
  auto copied = copy_database_file(*legacy, current);
  if (!copied) {
    return base::unexpected(
        messages::StartupFailure::io("Failed to locate old db location", os_error_text(copied.error())));
  }
  return *copied;
}

}  // namespace tabulon::application_db
