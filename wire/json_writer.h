// The one JSON writer for everything that crosses to the pages, the database and exported files.
// Numbers follow the wire notation: integers in plain decimal; a finite double as the shortest text
// that reads back to the same value, plain while the first digit's decimal exponent is in -5..15
// (an integral value keeps ".0"), otherwise exponent notation with an explicit sign ("1e+16",
// "1.5e-7"); a double that is not finite is written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

// The wire text of one double ("null" when not finite).
std::string format_f64(double value);
void append_f64(std::string& out, double value);

// Appends `text` as a JSON string literal with the standard escaping.
void append_json_string(std::string& out, std::string_view text);
// `text` as a JSON string literal.
inline std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Millimetres on the wire: metres × 1000.0; null when the product is not finite.
inline constexpr double kMetresToMillimetres = 1000.0;
inline constexpr double kMillimetresToMetres = 0.001;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

// Streaming writer that places commas and colons itself. Write a value directly, or `key()` then a
// value inside an object. Misuse (a value without a key inside an object) is a programming error.
class JsonWriter {
 public:
  JsonWriter() { out_.reserve(128); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& f64(double value);
  // A 32-bit float, written from its own shortest round-trip text; plain notation while the first
  // digit's decimal exponent is in -6..12 ("0.000001", "120.0"), otherwise "1e-7", "1e+13".
  JsonWriter& f32(float value);
  JsonWriter& string(std::string_view value);
  // An already-written JSON value, inserted as it stands.
  JsonWriter& raw(std::string_view json);

  // A length in metres written in millimetres (scale by 1000).
  JsonWriter& length_mm(double metres) { return f64(metres * kMetresToMillimetres); }
  JsonWriter& optional_length_mm(const std::optional<double>& metres);
  // [x·1000, y·1000], or null when absent.
  JsonWriter& optional_pair_mm(const std::optional<std::pair<double, double>>& metres);
  JsonWriter& angle_deg(double radians) { return f64(radians * kRadiansToDegrees); }

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  // One entry per open container: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace wire
