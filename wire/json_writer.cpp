#include "wire/json_writer.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace wire {
namespace {

// Shortest round-trip digits of a positive finite double and the decimal exponent of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

template <class Float>
Decimal shortest_decimal(Float positive) {
  std::array<char, 64> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), positive,
                                 std::chars_format::scientific);
  (void)ec;  // 64 characters always hold a double in scientific form
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e = text.find('e');
  Decimal result;
  for (char c : text.substr(0, e)) {
    if (c != '.') result.digits.push_back(c);
  }
  const char* exponent_begin = text.data() + e + 1;
  if (*exponent_begin == '+') ++exponent_begin;
  std::from_chars(exponent_begin, text.data() + text.size(), result.exponent);
  return result;
}

// The decimal exponents of the first digit that are still written in plain notation: a 32-bit float
// keeps plain notation for -6..12, a 64-bit float for -5..15.
template <class Float>
struct PlainRange;
template <>
struct PlainRange<double> {
  static constexpr int lowest = -5;
  static constexpr int highest = 15;
};
template <>
struct PlainRange<float> {
  static constexpr int lowest = -6;
  static constexpr int highest = 12;
};

template <class Float>
void append_float(std::string& out, Float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out += "0.0";
    return;
  }
  const Decimal decimal = shortest_decimal(std::fabs(value));
  const std::string& digits = decimal.digits;
  const int exponent = decimal.exponent;
  const int count = static_cast<int>(digits.size());

  if (exponent < PlainRange<Float>::lowest || exponent > PlainRange<Float>::highest) {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent >= count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(exponent) + 1);
  }
}

}  // namespace

void append_f64(std::string& out, double value) { append_float(out, value); }

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when its first bytes are not
// one (a stray continuation byte, a truncated sequence, an overlong form, a surrogate, or a code
// point beyond U+10FFFF). `invalid_length` then says how many bytes the one U+FFFD replaces: the
// longest start of a valid sequence, at least one byte.
std::size_t utf8_sequence_length(std::string_view text, std::size_t& invalid_length) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    invalid_length = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const bool in_range = i < text.size() && at(i) >= (i == 1 ? low : 0x80) && at(i) <= (i == 1 ? high : 0xBF);
    if (!in_range) {
      invalid_length = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // Text that is not UTF-8 (a stored name, a device's reply) must not make the whole message
      // unreadable: each invalid sequence becomes U+FFFD.
      std::size_t invalid = 0;
      const std::size_t length = utf8_sequence_length(text.substr(i), invalid);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        i += invalid;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_.push_back(',');
    has_element_.back() = true;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  assert(!has_element_.empty() && !after_key_);
  has_element_.pop_back();
  out_.push_back('}');
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  assert(!has_element_.empty());
  has_element_.pop_back();
  out_.push_back(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  assert(!has_element_.empty() && !after_key_);
  if (has_element_.back()) out_.push_back(',');
  has_element_.back() = true;
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::f64(double value) {
  before_value();
  append_float(out_, value);
  return *this;
}

JsonWriter& JsonWriter::f32(float value) {
  before_value();
  append_float(out_, value);
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
  before_value();
  append_json_string(out_, value);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

JsonWriter& JsonWriter::optional_length_mm(const std::optional<double>& metres) {
  return metres ? length_mm(*metres) : null();
}

JsonWriter& JsonWriter::optional_pair_mm(const std::optional<std::pair<double, double>>& metres) {
  if (!metres) return null();
  begin_array();
  length_mm(metres->first);
  length_mm(metres->second);
  return end_array();
}

}  // namespace wire
