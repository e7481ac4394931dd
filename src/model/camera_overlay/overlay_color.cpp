/*
 * Accepts a colour by its form alone, comparing ASCII ranges so that the locale has no say.
 */
#include "model/camera_overlay/overlay_color.h"

#include <algorithm>

namespace tabulon::model {

bool is_overlay_color(std::string_view color) {
  if (color.empty() || color.front() != '#') return false;
  const std::string_view digits = color.substr(1);
  const std::size_t count = digits.size();
  // A lone "#" leaves zero digits and fails here, as does "#12345" with five.
  if (count != 3 && count != 4 && count != 6 && count != 8) return false;
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

}  // namespace tabulon::model
