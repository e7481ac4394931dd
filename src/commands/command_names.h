// Finding a command by its name: a length test, the names of that length (kept side by side, in
// byte order), and a binary search among them with byte comparisons. Any number of names may share
// a length. Nothing is allocated and the payload is not looked at.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace tabulon::commands {

// The length of the longest of `names`.
template <std::size_t Count>
constexpr std::size_t longest_name(const std::array<std::string_view, Count>& names) {
  std::size_t longest = 0;
  for (std::string_view name : names) longest = std::max(longest, name.size());
  return longest;
}

// An index of `Count` names, the longest `Longest` bytes long, built when the program is built. A
// name is found at its position in the array it was built from; the names must differ.
template <std::size_t Count, std::size_t Longest>
class NameIndex {
 public:
  explicit constexpr NameIndex(const std::array<std::string_view, Count>& names) {
    for (std::size_t i = 0; i < Count; ++i) entries_[i] = {names[i], i};
    std::ranges::sort(entries_, [](const Entry& a, const Entry& b) {
      return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    // first_[n] is where the names of length n begin; they end where those of length n + 1 begin.
    std::size_t next = 0;
    for (std::size_t length = 0; length <= Longest + 1; ++length) {
      while (next < Count && entries_[next].name.size() < length) ++next;
      first_[length] = next;
    }
  }

  // The position of the name that has exactly these bytes, or nothing.
  constexpr std::optional<std::size_t> find(std::string_view name) const {
    const std::size_t length = name.size();
    if (length > Longest) return std::nullopt;
    std::size_t low = first_[length];
    std::size_t high = first_[length + 1];
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      const int order = compare(entries_[middle].name, name);
      if (order == 0) return entries_[middle].position;
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    std::string_view name;
    std::size_t position = 0;
  };

  // Two names of one length, byte by byte.
  static constexpr int compare(std::string_view a, std::string_view b) {
    if (std::is_constant_evaluated()) return a.compare(b);
    return std::memcmp(a.data(), b.data(), a.size());
  }

  std::array<Entry, Count> entries_{};
  std::array<std::size_t, Longest + 2> first_{};
};

// The command's position in the command table, or nothing when no command has exactly this name.
std::optional<std::size_t> match_command(std::string_view name);

}  // namespace tabulon::commands
