// An immutable text made of shared pieces, read as the pieces joined in order. A text that repeats
// most of an earlier one keeps the part they have in common as the same piece instead of a copy:
// the free-measurement list, sent again with every position, shares the recorded items' text, a
// megabyte at ten thousand records, and only its first item is new. Nothing in it changes once it
// is made, so it may be read from any thread.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class SharedText {
 public:
  using Piece = std::shared_ptr<const std::string>;

  SharedText() = default;
  // One piece.
  explicit SharedText(std::string whole);
  // The pieces in order; empty ones are left out.
  explicit SharedText(std::vector<Piece> pieces);

  // Never null, never empty.
  const std::vector<Piece>& pieces() const { return pieces_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The byte at `at` (below size()).
  char at(std::size_t at) const;
  // The bytes from `start`, at most `length` of them, as one text.
  std::string substr(std::size_t start, std::size_t length) const;
  void append_to(std::string& out) const;
  std::string joined() const;

  friend bool operator==(const SharedText& a, std::string_view b);
  friend bool operator==(const SharedText& a, const SharedText& b);

 private:
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace base
