#include "orvek/debug_text.h"

namespace orvek {

void append_debug_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0f]);
          out.push_back('}');
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_debug_bytes(std::string& out, std::string_view bytes) {
  out.push_back('[');
  bool first = true;
  for (char c : bytes) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(static_cast<unsigned char>(c));
  }
  out.push_back(']');
}

}  // namespace orvek
