/*
 * Holds two independent checks: one judges a single source by its size and text, the other
 * compares the library's total bytes before and after a change.
 */
#include "model/camera_overlay/vector_source.h"

#include <algorithm>
#include <cctype>

namespace tabulon::model {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  // The casts matter: std::tolower is undefined for negative char values, which UTF-8 bytes can
  // be.
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

std::size_t entry_bytes(std::string_view name, std::string_view source) { return name.size() + source.size(); }

}  // namespace

VectorSourceFault check_vector_source(std::string_view source) {
  // Tested first, so the text searches below run over a bounded length.
  if (source.size() > kMaxVectorSourceBytes) return VectorSourceFault::TooLarge;
  if (contains_ignoring_case(source, "<!DOCTYPE") || contains_ignoring_case(source, "<!ENTITY")) {
    return VectorSourceFault::Declaration;
  }
  return VectorSourceFault::None;
}

bool vector_library_would_overflow(const std::vector<messages::CameraOverlayVector>& vectors,
                                   std::optional<std::int64_t> replaced, std::string_view name,
                                   std::string_view source) {
  std::size_t before = 0;
  std::size_t taken_out = 0;
  bool found = false;
  for (const messages::CameraOverlayVector& v : vectors) {
    const std::size_t bytes = entry_bytes(v.name, v.vector_src);
    before += bytes;
    if (replaced && v.id == *replaced) {
      taken_out = bytes;
      found = true;
    }
  }
  if (replaced && !found) return false;
  const std::size_t after = before - taken_out + entry_bytes(name, source);
  // Both conditions are needed: in a library of 3,000,000 bytes, replacing a 500,000-byte entry
  // with 400,000 bytes is allowed although 2,900,000 is still over the cap, while 600,000 bytes is
  // refused.
  return after > kMaxVectorLibraryBytes && after > before;
}

}  // namespace tabulon::model
