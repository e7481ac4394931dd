/*
 * Turns parsed JSON values into C++ values, or into an error text that names what was found and
 * what was expected. The text builders come first, and the readers below combine them with a check
 * of the value's kind. Numbers are checked for range before they are narrowed to an integer type.
 * StructFields reads a struct in three steps: open checks the kind, get or find fetches the
 * fields, and finish rejects surplus array elements.
 */
#include "wire/json_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/excerpt.h"

namespace wire {

std::string describe_float(double value) {
  // These have no digits to print, and the ".0" step below must not touch them.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
  // Shortest round-trip digits, always written out in plain notation.
  std::array<char, 400> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed);
  (void)ec;  // 400 characters hold any double in fixed notation
  std::string text(buffer.data(), end);
  // Marks an integral value as floating point: 5 prints as "5.0", while 1.5 already has its point
  // and stays.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "unit value";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The parser stores integers with a minus sign as signed and the others as unsigned, so each
    // kind is fetched in its own type and large values print correctly.
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + describe_float(value.get<double>()) + "`";
    case Json::value_t::string: return "string \"" + base::excerpt(value.get_ref<const std::string&>()) + "\"";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // The library's remaining kinds, binary and discarded, get the same text as null.
    default: return "unit value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view unexpected_text, std::string_view expected) {
  return "invalid value: " + std::string(unexpected_text) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

std::string duplicate_field(std::string_view field) {
  return "duplicate field `" + std::string(field) + "`";
}

std::string one_of(std::initializer_list<std::string_view> names) {
  // The span borrows the list's array, which lives until the caller's full expression ends; the
  // text is built before that.
  return one_of(std::span<const std::string_view>(names.begin(), names.size()));
}

std::string unknown_variant(std::string_view variant, std::initializer_list<std::string_view> expected) {
  return unknown_variant(variant, std::span<const std::string_view>(expected.begin(), expected.size()));
}

// The wording depends on the count: `a` for one name, `a` or `b` for two, and "one of" with commas
// from three up.
std::string one_of(std::span<const std::string_view> names) {
  std::string text;
  const std::size_t count = names.size();
  if (count == 0) return "there are no variants";
  if (count == 1) return "`" + std::string(names[0]) + "`";
  if (count == 2) {
    return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  }
  text = "one of ";
  bool first = true;
  for (std::string_view name : names) {
    if (!first) text += ", ";
    first = false;
    text += "`" + std::string(name) + "`";
  }
  return text;
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  // Handled apart because one_of's text for no names would not read properly after "expected".
  if (expected.empty()) return "unknown variant `" + base::excerpt(variant) + "`, there are no variants";
  return "unknown variant `" + base::excerpt(variant) + "`, expected " + one_of(expected);
}

ReadResult<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return base::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

ReadResult<double> read_f64(const Json& value) {
  // Integers pass too, so 5 reads as 5.0; integers beyond 2^53 may be rounded to the nearest
  // double.
  if (!value.is_number()) return base::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

ReadResult<float> read_f32(const Json& value) {
  if (!value.is_number()) return base::unexpected(invalid_type(value, "f32"));
  return static_cast<float>(value.get<double>());
}

namespace {

// Shared by the unsigned readers; name appears in the error text and does not affect the range,
// which comes from the type.
template <class Unsigned>
ReadResult<Unsigned> read_unsigned(const Json& value, std::string_view name) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // For 32 bits, 4294967295 passes and 4294967296 is refused as an invalid value. For 64 bits
    // the test cannot be true.
    if (number > std::numeric_limits<Unsigned>::max()) {
      return base::unexpected(invalid_value("integer `" + std::to_string(number) + "`", name));
    }
    return static_cast<Unsigned>(number);
  }
  // is_number_integer() is true for unsigned values as well, so this test has to follow the one
  // above.
  if (value.is_number_integer()) {  // negative
    return base::unexpected(
        invalid_value("integer `" + std::to_string(value.get<std::int64_t>()) + "`", name));
  }
  // Floating point numbers end here even when integral: 5.0 is an invalid type, not 5.
  return base::unexpected(invalid_type(value, name));
}

}  // namespace

ReadResult<std::uint32_t> read_u32(const Json& value) { return read_unsigned<std::uint32_t>(value, "u32"); }
ReadResult<std::uint64_t> read_u64(const Json& value) { return read_unsigned<std::uint64_t>(value, "u64"); }
ReadResult<std::uint64_t> read_usize(const Json& value) { return read_unsigned<std::uint64_t>(value, "usize"); }

ReadResult<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Compared as unsigned, before the cast, so 9223372036854775808 is refused instead of turning
    // negative.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return base::unexpected(invalid_value("integer `" + std::to_string(number) + "`", "i64"));
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return base::unexpected(invalid_type(value, "i64"));
}

ReadResult<std::string> read_string(const Json& value) {
  if (!value.is_string()) return base::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

ReadResult<std::size_t> read_unit_variant(const Json& value, std::span<const std::string_view> names) {
  // Searches in table order, so the index returned is the first match and the order of names is
  // part of the caller's contract.
  const auto position = [&](std::string_view name) -> ReadResult<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return base::unexpected(unknown_variant(name, names));
  };
  if (value.is_string()) return position(value.get_ref<const std::string&>());
  if (value.is_object()) {
    if (value.size() != 1) return base::unexpected(invalid_value("map", "map with a single key"));
    const auto entry = value.begin();
    // The name is checked before its value, so an object with both an unknown name and a non-null
    // value reports the name.
    ReadResult<std::size_t> variant = position(entry.key());
    if (!variant) return variant;
    if (!entry.value().is_null()) return base::unexpected(invalid_type(entry.value(), "unit"));
    return variant;
  }
  return base::unexpected(invalid_type(value, "string or map"));
}

ReadResult<double> read_length_mm(const Json& value) {
  // transform touches a successful read and passes an error through: 25 becomes 0.025, while a
  // string still reports that f64 was expected.
  return read_f64(value).transform([](double millimetres) { return millimetres * 0.001; });
}

ReadResult<StructFields> StructFields::open(const Json& value, std::string_view struct_name,
                                            std::size_t field_count) {
  // Checks the kind alone. A wrong array length shows up later, in get when too short and in
  // finish when too long.
  if (!value.is_object() && !value.is_array()) {
    return base::unexpected(invalid_type(value, "struct " + std::string(struct_name)));
  }
  return StructFields(value, struct_name, field_count);
}

const Json* StructFields::find(std::size_t index, std::string_view key) const {
  // Arrays go by index and ignore the key; objects do the reverse. A field present with the value
  // null gives a pointer to that null, not nullptr. The pointer refers into the opened value.
  if (value_->is_array()) return index < value_->size() ? &(*value_)[index] : nullptr;
  auto it = value_->find(key);
  return it == value_->end() ? nullptr : &*it;
}

ReadResult<const Json*> StructFields::get(std::size_t index, std::string_view key) const {
  if (const Json* field = find(index, key)) return field;
  // In an array, a field is missing because the array is too short, so the length is reported: two
  // elements for three fields gives "invalid length 2" and "with 3 elements".
  if (value_->is_array()) {
    return base::unexpected(invalid_length(value_->size(), "struct " + name_ + " with " +
                                                          std::to_string(count_) + " elements"));
  }
  return base::unexpected(missing_field(key));
}

base::Expected<void, std::string> StructFields::finish() const {
  // Objects pass whatever extra keys they hold. An array of four for three fields fails here,
  // after its first three could be read.
  if (value_->is_array() && value_->size() > count_) {
    return base::unexpected(invalid_length(value_->size(), "fewer elements in array"));
  }
  return {};
}

}  // namespace wire
