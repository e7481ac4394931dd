/*
 * Walks JSON text by index with small skip helpers that take a position and return the one after
 * the token, npos meaning that the text broke off inside a string or bracket. The depth count and
 * the member search step over strings whole, so brackets and commas inside them do not count.
 * Nothing here validates the text; it recognises only what it needs to move on.
 */
#include "shell/bridge/message_scan.h"

#include <algorithm>

namespace tabulon::shell::bridge {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// `at` is on an opening quote; returns the position after the closing one, or npos.
std::size_t skip_string(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    // The character after a backslash is stepped over, so an escaped quote does not end the
    // string.
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// `at` is on '[' or '{'; returns the position after the bracket that closes it, or npos.
std::size_t skip_nested(std::string_view text, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = skip_string(text, i);
      if (i == std::string_view::npos) return i;
      // skip_string returned the position after the quote and the loop adds one more, so step back
      // or the next character would be missed.
      --i;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// A number or literal: everything up to the next separator.
std::size_t skip_bare(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && !is_space(text[at])) ++at;
  return at;
}

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    // Each digit shifts the earlier ones up four bits: "d83d" goes 0xd, 0xd8, 0xd83, 0xd83d.
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return value;
}

// The code unit of a \uXXXX escape starting at `at`.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  return hex4(text, at + 2);
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = skip_string(text, i);
      if (i == std::string_view::npos) break;
      --i;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text) {
  std::optional<std::string> mended;
  std::size_t copied = 0;  // what of `text` is already in `mended`
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    const auto unit = escape_at(text, i);
    if (!unit) {
      i += 2;  // any other escape, \\ included
      continue;
    }
    if (is_high(*unit)) {
      // An escape is six characters long, so the low half must start exactly at i + 6, and a
      // complete pair is passed over as twelve.
      const auto next = escape_at(text, i + 6);
      if (next && is_low(*next)) {
        i += 12;
        continue;
      }
    } else if (!is_low(*unit)) {
      i += 6;
      continue;
    }
    if (!mended) mended.emplace();
    mended->append(text.substr(copied, i - copied)).append("\\ufffd");
    i += 6;
    copied = i;
  }
  if (mended) mended->append(text.substr(copied));
  return mended;
}

std::optional<std::string_view> top_level_scalar(std::string_view text, std::string_view key) {
  std::size_t at = skip_spaces(text, 0);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  at = skip_spaces(text, at + 1);
  while (at < text.size() && text[at] == '"') {
    const std::size_t key_end = skip_string(text, at);
    if (key_end == std::string_view::npos) return std::nullopt;
    // The quotes are left out: in {"id":7} `at` is 1 and key_end is 5, so the two characters from
    // position 2 are compared.
    const bool wanted = text.substr(at + 1, key_end - at - 2) == key;
    at = skip_spaces(text, key_end);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    at = skip_spaces(text, at + 1);
    if (at >= text.size()) return std::nullopt;
    const std::size_t value_start = at;
    const bool nested = text[at] == '[' || text[at] == '{';
    if (nested) at = skip_nested(text, at);
    else if (text[at] == '"') at = skip_string(text, at);
    else at = skip_bare(text, at);
    if (at == std::string_view::npos) return std::nullopt;
    if (wanted) {
      // An end equal to the start means that no value was there, as in {"id":,}.
      if (nested || at == value_start) return std::nullopt;
      // Returned without reading on, so the member is found even when later text is broken, and
      // the first of duplicate keys counts. The view points into `text` and must not outlive its
      // characters.
      return text.substr(value_start, at - value_start);
    }
    at = skip_spaces(text, at);
    if (at >= text.size() || text[at] != ',') return std::nullopt;
    at = skip_spaces(text, at + 1);
  }
  return std::nullopt;
}

}  // namespace tabulon::shell::bridge
