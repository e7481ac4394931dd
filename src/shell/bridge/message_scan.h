// A lexical pass over a posted text that builds no values and never recurses, so any text is safe
// to scan however long or deep it is: how deep it nests, the mending of lone UTF-16 surrogate
// escapes, and the raw text of a top-level member, for answering a message that cannot be parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon::shell::bridge {

// The deepest nesting of arrays and objects outside strings ("{}" is 1, "[[1]]" is 2).
std::size_t nesting_depth(std::string_view text);

// JSON.stringify writes a lone surrogate as an escape such as \ud800, which names no character and
// which the parser refuses; each such escape becomes \ufffd. Empty when the text has none.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text);

// The raw text of the value of the top-level member `key` of an object, when that value is a
// number, a literal or a string (with its quotes). Empty when the text is not an object, lacks
// the member before it breaks off, or the value is an array or object. Keys are compared as
// written, without decoding escapes.
std::optional<std::string_view> top_level_scalar(std::string_view text, std::string_view key);

}  // namespace tabulon::shell::bridge
