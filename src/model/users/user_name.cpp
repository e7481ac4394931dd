/*
 * Scans a new user name once, byte by byte, and reports the first fault it meets.
 */
#include "model/users/user_name.h"

#include "base/utf8.h"

namespace tabulon::model {

UsernameFault username_fault(std::string_view name) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return UsernameFault::ControlCharacter;
    // U+0080–U+009F are the two bytes C2 80 … C2 9F.
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      return UsernameFault::ControlCharacter;
    }
    // Only a character's first byte counts: 64 two-byte letters, 128 bytes in all, still pass, and
    // a 65th is too long.
    if (!base::is_utf8_continuation(name[i]) && ++characters > kLongestUsername) return UsernameFault::TooLong;
  }
  return UsernameFault::None;
}

}  // namespace tabulon::model
