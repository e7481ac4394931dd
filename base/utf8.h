// UTF-8 validation: strict (no overlong forms, surrogates or code points above U+10FFFF), and
// telling where decoding stopped, for texts that arrive from devices, settings and files.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace base {

struct Utf8Error {
  std::size_t valid_up_to = 0;           // bytes before the first bad sequence
  std::optional<std::size_t> error_len;  // length of the bad sequence; absent when the input ends inside one

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

// nullopt when `bytes` is valid UTF-8.
std::optional<Utf8Error> check_utf8(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return !check_utf8(bytes).has_value(); }

// Whether `byte` continues a character (10xxxxxx) rather than starting one: a text cut just before
// such a byte splits a character.
constexpr bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace base
