// The lines a faulty device floods its reader with: text no parser knows (short, or as long as a
// device line may be), position lines whose number is broken, lines that are not UTF-8, random
// bytes, and lines far longer than a device line may be. Line i of a kind is always the same bytes, so a reader can tell which one it got last.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "device_sim/protocols.h"

namespace device_sim {

enum class BadLine { Unrecognized, BadNumber, NotUtf8, Random, TooLong, Long };

// "unrecognized", "bad-number", "not-utf8", "random", "too-long", "long".
std::string_view bad_line_option(BadLine kind);
std::optional<BadLine> bad_line_from_option(std::string_view text);

// A too-long line's bytes before its line end.
inline constexpr std::size_t kTooLongLineBytes = 10000;
// A long line's: text that is read as a line (under the reader's cap) but is no reply.
inline constexpr std::size_t kLongLineBytes = 1000;

// Line `index` of `kind` in the protocol's current settings, its line end included:
//   unrecognized  "junk-<index>"
//   bad-number    the first axis's position line with "<index>.5.5" for its number
//   not-utf8      "\xff\xfe-<index>"
//   random        0 to 63 bytes of any value but a line end, drawn from `index`
//   too-long      kTooLongLineBytes letters
//   long          kLongLineBytes letters
std::string bad_line(BadLine kind, std::size_t index, const Protocol& protocol);

}  // namespace device_sim
