// Readers for JSON values that arrive from the pages or from files, with the JSON decoder's
// standard error texts ("invalid type: string \"25\", expected f64", "missing field `x`", …).
// Values are parsed with nlohmann::json; the texts here are what a page sees inside an argument error.
// A text the value brought (a string, a variant's name) is quoted as base::excerpt cuts it, so a
// refusal stays short however long the value was: string "abc…[1048576 bytes]".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.h"

namespace wire {

using Json = nlohmann::json;

template <class T>
using ReadResult = base::Expected<T, std::string>;

// The decoder's description of a value: "unit value" (null), "sequence", "map", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"text\"".
std::string describe_value(const Json& value);
// A double as the decoder prints it inside a description: plain notation, ".0" on integral values.
std::string describe_float(double value);

// The decoder's standard templates.
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view variant, std::initializer_list<std::string_view> expected);
// The "expected …" list of accepted names in the decoder's form, as used by unknown_variant.
std::string one_of(std::initializer_list<std::string_view> names);
// The same for a fixed table of names.
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
std::string one_of(std::span<const std::string_view> names);

// Primitive readers with the decoder's type names ("a boolean", "f64", "u32", "i64", "a string").
ReadResult<bool> read_bool(const Json& value);
ReadResult<double> read_f64(const Json& value);
ReadResult<float> read_f32(const Json& value);
ReadResult<std::uint32_t> read_u32(const Json& value);
ReadResult<std::uint64_t> read_u64(const Json& value);
// The same range as read_u64, named "usize" in the texts (grid indices).
ReadResult<std::uint64_t> read_usize(const Json& value);
ReadResult<std::int64_t> read_i64(const Json& value);
ReadResult<std::string> read_string(const Json& value);

// An enumeration without data, as the decoder reads it: the variant's name as a string, or an object
// whose only key is the name and whose value is null. Returns the variant's position in `names`.
// Errors: "unknown variant `x`, expected …", "invalid value: map, expected map with a single key",
// "invalid type: …, expected unit" (a non-null value), "invalid type: …, expected string or map".
ReadResult<std::size_t> read_unit_variant(const Json& value, std::span<const std::string_view> names);

// A length in millimetres, returned in metres (× 0.001, a multiplication, not a division).
ReadResult<double> read_length_mm(const Json& value);

// null reads as absent; anything else goes to `reader`.
template <class T, class Reader>
ReadResult<std::optional<T>> read_optional(const Json& value, Reader&& reader) {
  if (value.is_null()) return std::optional<T>{};
  return reader(value).transform([](T&& inner) { return std::optional<T>(std::move(inner)); });
}

// Struct reading as the decoder does it: a struct is an object (keys in any order, unknown keys
// ignored) or an array of its fields in declaration order.
class StructFields {
 public:
  // Fails with "invalid type: …, expected struct <name>" for anything but an object or array.
  // The result refers to `value`, which must outlive it.
  static ReadResult<StructFields> open(const Json& value, std::string_view struct_name,
                                       std::size_t field_count);
  static ReadResult<StructFields> open(const Json&&, std::string_view, std::size_t) = delete;

  // The field at declaration position `index` named `key`; nullptr when an object lacks it.
  const Json* find(std::size_t index, std::string_view key) const;
  // The same, or the decoder's error for a missing field: "missing field `key`" for an object,
  // "invalid length N, expected struct <name> with M elements" for a short array.
  ReadResult<const Json*> get(std::size_t index, std::string_view key) const;
  // For an array with more than the struct's fields: "invalid length N, expected fewer elements in
  // array". Call after the fields have been read, as the decoder checks it last.
  base::Expected<void, std::string> finish() const;

  bool is_array() const { return value_->is_array(); }

 private:
  StructFields(const Json& value, std::string_view name, std::size_t count)
      : value_(&value), name_(name), count_(count) {}

  const Json* value_;
  std::string name_;
  std::size_t count_;
};

}  // namespace wire
