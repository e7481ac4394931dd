#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tabulon::platform {
namespace {

constexpr mode_t kNewFileMode = 0644;
// As many links as the kernel follows in one path before it says ELOOP.
constexpr int kMostLinksFollowed = 40;

// Closes the descriptor when the scope ends, unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close's own failure.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The file a write to `path` lands in: each symbolic link in turn replaced by what it names (a
// relative one read from the link's own folder). A name that is not there is the file to create;
// a folder missing on its way is for the creation to report.
base::Expected<std::filesystem::path, int> link_target(std::filesystem::path path) {
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return base::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return base::unexpected(error.value());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return base::unexpected(ELOOP);
}

}  // namespace

base::Expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                             std::size_t max_bytes) {
  using Kind = FileReadError::Kind;
  const auto system_error = [](int code) { return base::unexpected(FileReadError{Kind::System, code}); };
  const auto refused = [](Kind kind) { return base::unexpected(FileReadError{kind, 0}); };
  const auto too_large = [&](const struct stat& info) {
    return info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes;
  };

  // Checked before it is opened: opening a device or a pipe can itself block or act.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return system_error(errno);
  if (S_ISDIR(named.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(named.st_mode)) return refused(Kind::NotRegularFile);
  if (too_large(named)) return refused(Kind::TooLarge);

  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return system_error(errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return system_error(errno);
  // The name may have been pointed elsewhere between the check and the open.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return refused(Kind::NotRegularFile);
  }
  if (too_large(opened)) return refused(Kind::TooLarge);

  std::string content;
  content.resize(static_cast<std::size_t>(opened.st_size) + 1);  // one byte more shows growth
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > max_bytes) return refused(Kind::TooLarge);
      content.resize(std::min(max_bytes + 1, filled + 65536));
    }
    const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return refused(Kind::TooLarge);
  content.resize(filled);
  return content;
}

base::Expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view content) {
  using Kind = FileWriteError::Kind;
  const auto system_error = [](int code) { return base::unexpected(FileWriteError{Kind::System, code}); };
  const auto target = link_target(path);
  if (!target) return system_error(target.error());

  mode_t mode = kNewFileMode;
  struct stat existing {};
  if (::lstat(target->c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return system_error(EISDIR);
    if (!S_ISREG(existing.st_mode)) return base::unexpected(FileWriteError{Kind::NotRegularFile, 0});
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return system_error(errno);
  }

  const std::filesystem::path folder = target->has_parent_path() ? target->parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / ("." + target->filename().string() + ".XXXXXX")).string();
  Descriptor file(::mkstemp(pattern.data()));
  if (file.get() < 0) return system_error(errno);
  const auto fail = [&](int code) -> base::Expected<void, FileWriteError> {
    ::unlink(pattern.c_str());
    return system_error(code);
  };

  if (::fchmod(file.get(), mode) != 0) return fail(errno);
  if (const int code = write_all(file.get(), content); code != 0) return fail(code);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  if (::rename(pattern.c_str(), target->c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace tabulon::platform
