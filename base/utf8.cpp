/*
 * Walks the bytes one character at a time; the lead byte sets the width and the range allowed for
 * the second byte, and the first fault ends the walk with its position.
 */
#include "base/utf8.h"

namespace base {

std::optional<Utf8Error> check_utf8(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      width = 3;
      if (lead == 0xE0) second_min = 0xA0;  // overlong
      if (lead == 0xED) second_max = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      width = 4;
      if (lead == 0xF0) second_min = 0x90;  // overlong
      if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
    } else {
      // A stray continuation byte or a lead that is never valid counts as one bad byte.
      return Utf8Error{i, 1};
    }
    // The bad sequence is the longest prefix of a valid one (at least the lead byte).
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= size) return Utf8Error{i, std::nullopt};
      const auto byte = static_cast<unsigned char>(bytes[i + k]);
      const bool ok = k == 1 ? (byte >= second_min && byte <= second_max) : is_utf8_continuation(bytes[i + k]);
      // E2 82 41 fails at k = 2, so the bad sequence is 2 bytes and 41 isn't part of it.
      if (!ok) return Utf8Error{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace base
