/*
 * Appends bytes to a string as decimal text; empty input gives "[]".
 */
#include "orvek/debug_text.h"

namespace orvek {

void append_debug_bytes(std::string& out, std::string_view bytes) {
  out.push_back('[');
  bool first = true;
  for (char c : bytes) {
    if (!first) out += ", ";
    first = false;
    // Without the cast, a signed char would turn byte 255 into -1.
    out += std::to_string(static_cast<unsigned char>(c));
  }
  out.push_back(']');
}

}  // namespace orvek
