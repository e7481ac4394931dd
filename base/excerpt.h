// How a log record or a refusal quotes a text that came from outside (a device's line, a value or
// a name a page sent, a key in an imported file): whole while it is short, else its first bytes,
// cut where a character ends, and its length. A quote then costs the same whatever was sent, and
// still shows what it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The most bytes of an outside text that a record or a refusal repeats.
inline constexpr std::size_t kExcerptBytes = 64;

// The longest prefix of `text` of at most `limit` bytes that does not split a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// What follows a text that was cut: "…[<size> bytes]", `size` being the whole text's.
std::string cut_mark(std::size_t size);

// `text` itself when it has at most `limit` bytes, else utf8_prefix(text, limit) followed by
// cut_mark(text.size()): "abcd…[1048576 bytes]".
std::string excerpt(std::string_view text, std::size_t limit = kExcerptBytes);

}  // namespace base
