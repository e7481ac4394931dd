/*
 * Builds a text from shared pieces and reads it by walking them in order, turning a position in
 * the whole into an offset within one piece. Both constructors drop empty pieces and keep size_
 * equal to the sum of the piece lengths, which the reads and comparisons rely on.
 */
#include "base/shared_text.h"

#include <algorithm>
#include <ostream>

namespace base {

SharedText::SharedText(std::string whole) : size_(whole.size()) {
  if (!whole.empty()) pieces_.push_back(std::make_shared<const std::string>(std::move(whole)));
}

SharedText::SharedText(std::vector<Piece> pieces) {
  pieces_.reserve(pieces.size());
  for (Piece& piece : pieces) {
    if (!piece || piece->empty()) continue;
    size_ += piece->size();
    pieces_.push_back(std::move(piece));
  }
}

// With pieces "abc" and "de", position 4 becomes 1 in the second piece, giving 'e'. Past the end
// it returns '\0'.
char SharedText::at(std::size_t at) const {
  for (const Piece& piece : pieces_) {
    if (at < piece->size()) return (*piece)[at];
    at -= piece->size();
  }
  return '\0';
}

std::string SharedText::substr(std::size_t start, std::size_t length) const {
  std::string out;
  // Clamps to what is left: of 10 bytes, start 7 and length 5 give 3, and start 12 gives 0 instead
  // of wrapping round.
  length = std::min(length, size_ - std::min(start, size_));
  out.reserve(length);
  for (const Piece& piece : pieces_) {
    if (length == 0) break;
    if (start >= piece->size()) {
      start -= piece->size();
      continue;
    }
    const std::size_t taken = std::min(length, piece->size() - start);
    out.append(*piece, start, taken);
    length -= taken;
    // Later pieces are read from their first byte.
    start = 0;
  }
  return out;
}

void SharedText::append_to(std::string& out) const {
  out.reserve(out.size() + size_);
  for (const Piece& piece : pieces_) out += *piece;
}

std::string SharedText::joined() const {
  if (pieces_.size() == 1) return *pieces_.front();
  std::string out;
  append_to(out);
  return out;
}

bool operator==(const SharedText& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (const SharedText::Piece& piece : a.pieces()) {
    // The sizes are equal, so b can't run out before the pieces do.
    if (b.substr(0, piece->size()) != *piece) return false;
    b.remove_prefix(piece->size());
  }
  return true;
}

bool operator==(const SharedText& a, const SharedText& b) {
  if (a.size() != b.size()) return false;
  // A single piece on the left is compared in place; otherwise b is joined first.
  if (a.pieces().size() == 1) return b == *a.pieces().front();
  return a == b.joined();
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  for (const SharedText::Piece& piece : text.pieces()) out << *piece;
  return out;
}

}  // namespace base
