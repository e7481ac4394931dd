#include "model/camera_overlay/vector_source.h"

#include <algorithm>
#include <cctype>

namespace tabulon::model {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

}  // namespace

VectorSourceFault check_vector_source(std::string_view source) {
  if (source.size() > kMaxVectorSourceBytes) return VectorSourceFault::TooLarge;
  if (contains_ignoring_case(source, "<!DOCTYPE") || contains_ignoring_case(source, "<!ENTITY")) {
    return VectorSourceFault::Declaration;
  }
  return VectorSourceFault::None;
}

}  // namespace tabulon::model
