// Owners for the C handles the program holds: a FILE* closed with fclose, and a file descriptor
// closed by a chosen closer (plain close by default). Moving hands the handle on; nothing is
// closed twice and no path forgets to close.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace base {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct CloseFd {
  void operator()(int fd) const noexcept { ::close(fd); }
};

// A file descriptor, or none (-1).
template <class Close = CloseFd>
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) Close{}(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace base
