// The codec contract every wire type follows, found by argument-dependent lookup:
//
//   void write_json(wire::JsonWriter&, const T&);                         the JSON form
//   wire::ReadResult<T> read_json(const wire::Json&, wire::Tag<T>);        the reader (types that are read)
//   wire::types::TypeExpr describe(wire::types::TypeCollection&, wire::Tag<T>);   the type description
//
// This header provides them for the primitives, std::optional and std::vector, so that the command
// layer and the event emitters can be written once for every type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wire/json_reader.h"
#include "wire/json_writer.h"
#include "wire/type_description.h"

namespace wire {

// Maps C++ values to JSON, back from JSON and to type descriptions through three overload sets
// that call themselves for nested types. Overloads cannot differ by return type alone, so an empty
// Tag<T> argument selects the reader or description. As a template argument, T also brings its own
// namespace into the lookup, which lets a type keep its functions beside it. Containers rely on
// this: they call the same function for their element type, down to a primitive.
template <class T>
struct Tag {};

// Writing.
inline void write_json(JsonWriter& w, bool v) { w.boolean(v); }
// The integer overloads match exact types. A plain int converts equally well to several of them,
// so the call is ambiguous and does not compile; cast to the intended width first.
inline void write_json(JsonWriter& w, std::uint32_t v) { w.unsigned_integer(v); }
inline void write_json(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }
inline void write_json(JsonWriter& w, std::int64_t v) { w.integer(v); }
// A float lands here as well, because float to double is a promotion and beats the other
// conversions.
inline void write_json(JsonWriter& w, double v) { w.f64(v); }
inline void write_json(JsonWriter& w, const std::string& v) { w.string(v); }

// An empty optional becomes null. The JsonWriter argument brings namespace wire into the lookup,
// so an optional of a vector finds the vector overload declared further down.
template <class T>
void write_json(JsonWriter& w, const std::optional<T>& v) {
  if (v) {
    write_json(w, *v);
  } else {
    w.null();
  }
}

// Elements keep their order, and an empty vector still opens and closes an array.
template <class T>
void write_json(JsonWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& item : list) write_json(w, item);
  w.end_array();
}

// The whole value as compact JSON text.
template <class T>
std::string to_json(const T& value) {
  JsonWriter w;
  write_json(w, value);
  return std::move(w).text();
}

// Reading.
inline ReadResult<bool> read_json(const Json& v, Tag<bool>) { return read_bool(v); }
inline ReadResult<std::uint32_t> read_json(const Json& v, Tag<std::uint32_t>) { return read_u32(v); }
inline ReadResult<std::uint64_t> read_json(const Json& v, Tag<std::uint64_t>) { return read_u64(v); }
inline ReadResult<std::int64_t> read_json(const Json& v, Tag<std::int64_t>) { return read_i64(v); }
inline ReadResult<double> read_json(const Json& v, Tag<double>) { return read_f64(v); }
inline ReadResult<std::string> read_json(const Json& v, Tag<std::string>) { return read_string(v); }

template <class T>
ReadResult<std::optional<T>> read_json(const Json& v, Tag<std::optional<T>>) {
  // null is turned into an empty optional before the inner reader runs, so the reader for T does
  // not see it.
  return read_optional<T>(v, [](const Json& inner) { return read_json(inner, Tag<T>{}); });
}

template <class T>
ReadResult<std::vector<T>> read_json(const Json& v, Tag<std::vector<T>>) {
  if (!v.is_array()) return base::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> list;
  list.reserve(v.size());
  for (const Json& item : v) {
    ReadResult<T> element = read_json(item, Tag<T>{});
    // The first bad element ends the read: the elements before it are discarded and its error text
    // is passed on unchanged, without the index.
    if (!element) return base::unexpected(std::move(element).error());
    list.push_back(std::move(*element));
  }
  return list;
}

// Describing.
inline types::TypeExpr describe(types::TypeCollection&, Tag<bool>) { return types::TypeExpr::of(types::Primitive::Bool); }
inline types::TypeExpr describe(types::TypeCollection&, Tag<std::uint32_t>) { return types::TypeExpr::of(types::Primitive::U32); }
inline types::TypeExpr describe(types::TypeCollection&, Tag<std::uint64_t>) { return types::TypeExpr::of(types::Primitive::U64); }
inline types::TypeExpr describe(types::TypeCollection&, Tag<std::int64_t>) { return types::TypeExpr::of(types::Primitive::I64); }
inline types::TypeExpr describe(types::TypeCollection&, Tag<float>) { return types::TypeExpr::of(types::Primitive::F32); }
inline types::TypeExpr describe(types::TypeCollection&, Tag<double>) { return types::TypeExpr::of(types::Primitive::F64); }
inline types::TypeExpr describe(types::TypeCollection&, Tag<std::string>) { return types::TypeExpr::of(types::Primitive::String); }

template <class T>
types::TypeExpr describe(types::TypeCollection& c, Tag<std::optional<T>>) {
  return types::TypeExpr::optional(describe(c, Tag<T>{}));
}
// Nesting follows the type: a vector of optional doubles becomes a list of an optional of F64. The
// same collection is handed down at each level.
template <class T>
types::TypeExpr describe(types::TypeCollection& c, Tag<std::vector<T>>) {
  return types::TypeExpr::list(describe(c, Tag<T>{}));
}

}  // namespace wire
