/*
 * Breaks a time point into local calendar fields and formats them in a fixed buffer, giving an
 * empty string when the conversion fails.
 */
#include "platform/local_time.h"

#include <array>
#include <ctime>

namespace tabulon::platform {

std::string format_local_time(std::chrono::system_clock::time_point time, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  std::array<char, 128> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &local);
  // strftime returns 0 when the text does not fit in 128 bytes with its terminator, so an overlong
  // result is empty too.
  return {buffer.data(), length};
}

}  // namespace tabulon::platform
