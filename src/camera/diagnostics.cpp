/*
 * Joins text and line break in one buffer, then loops so that a partial write continues from its
 * first unsent byte; a write error drops the rest.
 */
#include "camera/diagnostics.h"

#include <unistd.h>

#include <string>

namespace tabulon::camera {

Diagnostics stderr_diagnostics() {
  return [](std::string_view line) {
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
      if (n <= 0) return;  // nowhere left to report to
      written += static_cast<std::size_t>(n);
    }
  };
}

}  // namespace tabulon::camera
