/*
 * Shortens long texts to a prefix ending on a character boundary, plus a mark giving the full
 * size.
 */
#include "base/excerpt.h"

#include "base/utf8.h"

namespace base {

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // With "a€" (4 bytes) and limit 2, end steps back to 1, leaving "a".
  std::size_t end = limit;
  while (end > 0 && is_utf8_continuation(text[end])) --end;
  return text.substr(0, end);
}

std::string cut_mark(std::size_t size) { return "\u2026[" + std::to_string(size) + " bytes]"; }

std::string excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::string out(utf8_prefix(text, limit));
  out += cut_mark(text.size());
  return out;
}

}  // namespace base
