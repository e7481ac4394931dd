/*
 * Splits a request target into path and query and picks the camera number out of the query. The
 * text is only viewed, not copied, so a returned path or query is valid only as long as the
 * target's characters are.
 */
#include "mjpeg_server/camera_query.h"

#include <limits>

namespace tabulon::mjpeg_server {
namespace {

std::optional<std::uint32_t> read_index(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so n is at most 4294967295 before the next one and n * 10 + 9 fits
    // in 64 bits.
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace

std::uint32_t camera_index_from_query(std::optional<std::string_view> query) {
  if (!query) return 0;
  std::string_view rest = *query;
  for (;;) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = pair.substr(0, eq);
      if (key == "device" || key == "id") {
        // An unreadable value does not end the search: "device=x&id=2" gives 2.
        if (auto index = read_index(pair.substr(eq + 1))) return *index;
      }
    }
    if (amp == std::string_view::npos) return 0;
    rest.remove_prefix(amp + 1);
  }
}

std::optional<std::string_view> query_of(std::string_view target) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  // A bare "?" at the end gives an empty query, not none.
  return target.substr(q + 1);
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace tabulon::mjpeg_server
