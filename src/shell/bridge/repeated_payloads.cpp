#include "shell/bridge/repeated_payloads.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/utf8.h"

namespace tabulon::shell::bridge {
namespace {

using base::SharedText;

// Whether cutting `text` before its byte `at` would split a character.
bool splits_a_character(const SharedText& text, std::size_t at) {
  return at < text.size() && base::is_utf8_continuation(text.at(at));
}

// Bytes two spans share from their start, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t at = 0;
  while (at + kBlock <= most && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  while (at < most && a[at] == b[at]) ++at;
  return at;
}

// Bytes two spans share at their end.
std::size_t common_suffix(std::string_view a, std::string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t length = 0;
  while (length + kBlock <= most &&
         std::memcmp(a.data() + a.size() - length - kBlock, b.data() + b.size() - length - kBlock, kBlock) == 0) {
    length += kBlock;
  }
  while (length < most && a[a.size() - length - 1] == b[b.size() - length - 1]) ++length;
  return length;
}

// Bytes two texts share from their start. Where both have the same piece at the same place, it is
// passed over without reading it: a list that shares its records with the last one compares only
// the part before them.
std::size_t shared_head(const SharedText& a, const SharedText& b) {
  const auto& pa = a.pieces();
  const auto& pb = b.pieces();
  std::size_t shared = 0;
  std::size_t ia = 0;
  std::size_t ib = 0;
  std::size_t oa = 0;  // bytes of pa[ia] already passed
  std::size_t ob = 0;
  while (ia < pa.size() && ib < pb.size()) {
    if (oa == 0 && ob == 0 && pa[ia] == pb[ib]) {
      shared += pa[ia]->size();
      ++ia;
      ++ib;
      continue;
    }
    const std::string_view sa = std::string_view(*pa[ia]).substr(oa);
    const std::string_view sb = std::string_view(*pb[ib]).substr(ob);
    const std::size_t common = common_prefix(sa, sb);
    shared += common;
    if (common < std::min(sa.size(), sb.size())) break;
    oa += common;
    ob += common;
    if (oa == pa[ia]->size()) {
      ++ia;
      oa = 0;
    }
    if (ob == pb[ib]->size()) {
      ++ib;
      ob = 0;
    }
  }
  return shared;
}

// Bytes two texts share at their end, at most `most`; the same pieces at the same place from the
// end are passed over as in shared_head.
std::size_t shared_tail(const SharedText& a, const SharedText& b, std::size_t most) {
  const auto& pa = a.pieces();
  const auto& pb = b.pieces();
  std::size_t shared = 0;
  std::size_t ia = pa.size();
  std::size_t ib = pb.size();
  std::size_t oa = 0;  // bytes at the end of pa[ia - 1] already passed
  std::size_t ob = 0;
  while (ia > 0 && ib > 0 && shared < most) {
    const auto& piece_a = pa[ia - 1];
    const auto& piece_b = pb[ib - 1];
    if (oa == 0 && ob == 0 && piece_a == piece_b && shared + piece_a->size() <= most) {
      shared += piece_a->size();
      --ia;
      --ib;
      continue;
    }
    std::string_view sa = std::string_view(*piece_a).substr(0, piece_a->size() - oa);
    std::string_view sb = std::string_view(*piece_b).substr(0, piece_b->size() - ob);
    const std::size_t room = most - shared;
    if (sa.size() > room) sa.remove_prefix(sa.size() - room);
    if (sb.size() > room) sb.remove_prefix(sb.size() - room);
    const std::size_t common = common_suffix(sa, sb);
    shared += common;
    if (common < std::min(sa.size(), sb.size()) || shared == most) break;
    oa += common;
    ob += common;
    if (oa == piece_a->size()) {
      --ia;
      oa = 0;
    }
    if (ob == piece_b->size()) {
      --ib;
      ob = 0;
    }
  }
  return shared;
}

// UTF-16 code units of the bytes from `start` to `end` of `text`.
std::size_t utf16_length_of(const SharedText& text, std::size_t start, std::size_t end) {
  std::size_t units = 0;
  std::size_t at = 0;
  for (const SharedText::Piece& piece : text.pieces()) {
    const std::size_t piece_end = at + piece->size();
    if (piece_end > start && at < end) {
      const std::size_t from = std::max(start, at) - at;
      const std::size_t to = std::min(end, piece_end) - at;
      units += utf16_length(std::string_view(*piece).substr(from, to - from));
    }
    at = piece_end;
    if (at >= end) break;
  }
  return units;
}

bool is_valid_utf8(const SharedText& text) {
  // Valid pieces join to a valid text; a piece that is not may only have been cut inside a character.
  bool every_piece_valid = true;
  for (const SharedText::Piece& piece : text.pieces()) every_piece_valid = every_piece_valid && base::is_valid_utf8(*piece);
  return every_piece_valid || base::is_valid_utf8(text.joined());
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
  // Each character's first byte counts one unit; a four-byte one (beyond the basic plane) is a
  // surrogate pair. Counted eight bytes at a time: a list of ten thousand measurements is a
  // megabyte.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t continuing = 0;
  std::size_t four_byte_leads = 0;
  std::size_t at = 0;
  for (; at + 8 <= utf8.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, utf8.data() + at, 8);
    // 10xxxxxx: bit 7 set, bit 6 clear; 11110xxx: bits 7 to 4 set.
    continuing += static_cast<std::size_t>(std::popcount(word & ~(word << 1) & kHighBits));
    four_byte_leads += static_cast<std::size_t>(std::popcount(word & (word << 1) & (word << 2) & (word << 3) & kHighBits));
  }
  for (; at < utf8.size(); ++at) {
    const auto c = static_cast<unsigned char>(utf8[at]);
    continuing += static_cast<std::size_t>((c & 0xC0) == 0x80);
    four_byte_leads += static_cast<std::size_t>(c >= 0xF0);
  }
  return utf8.size() - continuing + four_byte_leads;
}

namespace {

// The code units of `text`'s first `bytes`, counted over the shorter side of the cut.
std::size_t units_before(const SharedText& text, std::size_t bytes, std::size_t text_units) {
  if (bytes <= text.size() / 2) return utf16_length_of(text, 0, bytes);
  return text_units - utf16_length_of(text, bytes, text.size());
}

}  // namespace

CarriedPayload RepeatedPayloads::carry(const std::string& listener, const SharedJson& payload) {
  if (listener.empty() || !payload) return {};
  const auto found = kept_.find(listener);
  // What the page takes as a text must be what is kept here, byte for byte: a text the view would
  // have to mend, or one too long to count in the change's numbers, crosses whole and unkept.
  const SharedText& text = *payload;
  if (text.size() < kSmallestKept || text.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
    if (found != kept_.end()) kept_.erase(found);
    return {};
  }
  if (found == kept_.end() && kept_.size() >= kMostListeners) kept_.clear();

  CarriedPayload carried;
  carried.keep = ++last_number_ == 0 ? ++last_number_ : last_number_;
  std::size_t units = 0;
  if (found != kept_.end() && found->second.text == payload) {
    // The very text kept: the list handed out again while nothing in it changed.
    carried.change = PayloadChange{found->second.number, static_cast<std::uint32_t>(found->second.units), 0, {}};
    units = found->second.units;
  } else if (found != kept_.end()) {
    const SharedText& base = *found->second.text;
    const std::size_t base_units = found->second.units;
    std::size_t head = shared_head(base, text);
    while (head > 0 && (splits_a_character(base, head) || splits_a_character(text, head))) --head;
    std::size_t tail = shared_tail(base, text, std::min(base.size(), text.size()) - head);
    while (tail > 0 && (splits_a_character(base, base.size() - tail) || splits_a_character(text, text.size() - tail))) {
      --tail;
    }
    // Worth it when most of the payload is kept; the rest must be whole characters on its own.
    std::string middle;
    if (head + tail >= text.size() / 2) middle = text.substr(head, text.size() - head - tail);
    if (head + tail >= text.size() / 2 && base::is_valid_utf8(middle)) {
      const std::size_t head_units = units_before(base, head, base_units);
      const std::size_t tail_units = base_units - units_before(base, base.size() - tail, base_units);
      carried.change = PayloadChange{found->second.number, static_cast<std::uint32_t>(head_units),
                                     static_cast<std::uint32_t>(tail_units), middle};
      units = head_units + utf16_length(middle) + tail_units;
    }
  }
  if (!carried.change) {
    if (!is_valid_utf8(text)) {
      if (found != kept_.end()) kept_.erase(found);
      return {};
    }
    units = utf16_length_of(text, 0, text.size());
  }
  if (found != kept_.end()) {
    found->second = Kept{carried.keep, payload, units};
  } else {
    kept_.emplace(listener, Kept{carried.keep, payload, units});
  }
  return carried;
}

void RepeatedPayloads::forget() { kept_.clear(); }

std::optional<std::string> rebuilt_payload(std::string_view base, const PayloadChange& change) {
  // Walks the base's characters to find the byte where each count of code units ends.
  const auto byte_at_unit = [&](std::size_t units) -> std::optional<std::size_t> {
    std::size_t counted = 0;
    std::size_t at = 0;
    while (counted < units && at < base.size()) {
      const auto c = static_cast<unsigned char>(base[at]);
      const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      counted += length == 4 ? 2 : 1;
      at += length;
    }
    if (counted != units || at > base.size()) return std::nullopt;
    return at;
  };
  const std::size_t base_units = utf16_length(base);
  if (static_cast<std::size_t>(change.head) + change.tail > base_units) return std::nullopt;
  const auto head = byte_at_unit(change.head);
  const auto tail_start = byte_at_unit(base_units - change.tail);
  if (!head || !tail_start) return std::nullopt;
  std::string text(base.substr(0, *head));
  text += change.middle;
  text += base.substr(*tail_start);
  return text;
}

}  // namespace tabulon::shell::bridge
