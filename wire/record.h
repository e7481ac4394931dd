// One declaration per record: a table of its fields (declared name, member and, where the JSON
// form differs from the member's own codec, a per-field codec) drives the record's writer, its
// reader and its type description, so the three cannot drift apart.
//
//   constexpr auto kPointFields = wire::record::fields(
//       wire::record::field("x", &PointMM::x),
//       wire::record::field<wire::record::LengthMm>("datum_preset", &Axis::datum_preset));
//
//   wire::record::write(w, point, kPointFields);            {"x":…,"datumPreset":…}
//   wire::record::read(json, "PointMM", kPointFields);       the decoder's struct reading
//   wire::record::describe_fields(collection, kPointFields);  the description's named fields
//
// Keys are the declared names under the camel-case rule, computed when the table is compiled.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "wire/codec.h"

namespace wire::record {

// The camel-case rule of wire::types::camel_case for the snake-case names of record fields, at
// compile time: "datum_preset" → "datumPreset".
class CamelKey {
 public:
  static constexpr std::size_t kCapacity = 48;

  constexpr explicit CamelKey(std::string_view declared) {
    bool upper_next = false;
    for (char c : declared) {
      if (c == '_') {
        if (size_ > 0) upper_next = true;
        continue;
      }
      if (size_ == kCapacity) throw "field name too long for a record key";  // a compile-time error
      if (size_ == 0) {
        c = lower(c);
      } else if (upper_next) {
        c = upper(c);
        upper_next = false;
      }
      text_[size_++] = c;
    }
  }

  constexpr std::string_view view() const { return {text_.data(), size_}; }

 private:
  static constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  static constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
};

// The member's own codec, found by argument-dependent lookup: write_json, read_json, describe.
struct Plain {
  template <class M>
  static void write(JsonWriter& w, const M& value) {
    write_json(w, value);
  }
  template <class M>
  static ReadResult<M> read(const Json& value) {
    return read_json(value, Tag<M>{});
  }
  template <class M>
  static types::TypeExpr type(types::TypeCollection& c) {
    return describe(c, Tag<M>{});
  }
};

// A 32-bit float written from its own value: 0.55f is "0.55", not its widened 0.550000011920929.
struct Float32 {
  static void write(JsonWriter& w, float value) { w.f32(value); }
  static ReadResult<float> read(const Json& value) { return read_f32(value); }
  static types::TypeExpr type(types::TypeCollection&) { return types::TypeExpr::of(types::Primitive::F32); }
};

// Metres in memory, millimetres on the wire; null when the product is not finite.
struct LengthMm {
  static void write(JsonWriter& w, double metres) { w.length_mm(metres); }
  static ReadResult<double> read(const Json& value) { return read_length_mm(value); }
  static types::TypeExpr type(types::TypeCollection&) { return types::TypeExpr::of(types::Primitive::F64); }
};

struct OptionalLengthMm {
  static void write(JsonWriter& w, const std::optional<double>& metres) { w.optional_length_mm(metres); }
  static ReadResult<std::optional<double>> read(const Json& value) {
    return read_optional<double>(value, read_length_mm);
  }
  static types::TypeExpr type(types::TypeCollection&) {
    return types::TypeExpr::optional(types::TypeExpr::of(types::Primitive::F64));
  }
};

// An (x, y) pair in metres written as [x mm, y mm], or null when absent.
struct OptionalPairMm {
  static void write(JsonWriter& w, const std::optional<std::pair<double, double>>& metres) {
    w.optional_pair_mm(metres);
  }
  static types::TypeExpr type(types::TypeCollection&) {
    return types::TypeExpr::optional(types::TypeExpr::pair(types::TypeExpr::of(types::Primitive::F64)));
  }
};

// Two independent coordinates in metres written as [x mm|null, y mm|null].
struct PairOfOptionalLengthsMm {
  static void write(JsonWriter& w, const std::array<std::optional<double>, 2>& metres) {
    w.begin_array();
    for (const std::optional<double>& coordinate : metres) w.optional_length_mm(coordinate);
    w.end_array();
  }
  static types::TypeExpr type(types::TypeCollection&) {
    return types::TypeExpr::pair(types::TypeExpr::optional(types::TypeExpr::of(types::Primitive::F64)));
  }
};

// Counts declared as machine-word integers (grid indices), written as plain integers.
struct UsizeList {
  static void write(JsonWriter& w, const std::vector<std::uint64_t>& counts) { write_json(w, counts); }
  static types::TypeExpr type(types::TypeCollection&) {
    return types::TypeExpr::list(types::TypeExpr::of(types::Primitive::Usize));
  }
};

// A member that never crosses the wire (a stored secret): not written, not read, described as
// skipped both ways so the pages' types leave it out.
template <class M>
struct Skipped {
  static constexpr bool kSkipped = true;
  static types::TypeExpr type(types::TypeCollection& c) { return Plain::type<M>(c); }
};

template <class Codec>
constexpr bool is_skipped() {
  if constexpr (requires { Codec::kSkipped; }) {
    return Codec::kSkipped;
  } else {
    return false;
  }
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class R, class M, class Codec>
struct Field {
  using Record = R;
  using Member = M;
  using FieldCodec = Codec;

  std::string_view name;  // as declared: "datum_preset"
  CamelKey key;           // as written: "datumPreset"
  M R::*member;

  void write(JsonWriter& w, const R& record) const {
    if constexpr (std::is_same_v<Codec, Plain>) {
      Plain::write<M>(w, record.*member);
    } else {
      Codec::write(w, record.*member);
    }
  }
  base::Expected<void, std::string> read(const Json& value, R& record) const {
    ReadResult<M> read = [&] {
      if constexpr (std::is_same_v<Codec, Plain>) {
        return Plain::read<M>(value);
      } else {
        return Codec::read(value);
      }
    }();
    if (!read) return base::unexpected(std::move(read).error());
    record.*member = std::move(*read);
    return {};
  }
  types::TypeExpr type(types::TypeCollection& c) const {
    if constexpr (std::is_same_v<Codec, Plain>) {
      return Plain::type<M>(c);
    } else {
      return Codec::type(c);
    }
  }
};

template <class Codec = Plain, class R, class M>
constexpr Field<R, M, Codec> field(std::string_view declared_name, M R::*member) {
  return {declared_name, CamelKey(declared_name), member};
}

template <class... F>
constexpr std::tuple<F...> fields(F... list) {
  return {list...};
}

// The members as "key":value pairs of an object the caller has opened.
template <class R, class... F>
void write_members(JsonWriter& w, const R& record, const std::tuple<F...>& table) {
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if constexpr (!is_skipped<typename std::decay_t<decltype(f)>::FieldCodec>()) {
                w.key(f.key.view());
                f.write(w, record);
              }
            }(),
            ...);
      },
      table);
}

// The record as a compact object with every key, in field order.
template <class R, class... F>
void write(JsonWriter& w, const R& record, const std::tuple<F...>& table) {
  w.begin_object();
  write_members(w, record, table);
  w.end_object();
}

// The decoder's struct reading: an object (keys in any order, unknown keys ignored, an optional
// member may be absent) or an array of the values in field order. The decoder meets an array's
// values in field order and an object's keys in ascending byte order (the order the parsed object
// holds them); the first bad value is the error. Only then is the first missing field, in field
// order, reported, and last an array that is too long.
template <class R, class... F>
ReadResult<R> read(const Json& value, std::string_view struct_name, const std::tuple<F...>& table) {
  static_assert((!is_skipped<typename F::FieldCodec>() && ...), "a record with skipped fields is not read");
  constexpr std::size_t kCount = sizeof...(F);
  ReadResult<StructFields> opened = StructFields::open(value, struct_name, kCount);
  if (!opened) return base::unexpected(std::move(opened).error());
  const StructFields& fields = *opened;

  // One reader per field, so that the visit order can be chosen at run time.
  using Step = base::Expected<void, std::string> (*)(const std::tuple<F...>&, const Json&, R&);
  constexpr std::array<Step, kCount> steps = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Step, kCount>{
        [](const std::tuple<F...>& t, const Json& v, R& r) { return std::get<I>(t).read(v, r); }...};
  }(std::index_sequence_for<F...>{});
  const std::array<std::string_view, kCount> keys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, kCount>{f.key.view()...}; }, table);
  constexpr std::array<bool, kCount> may_be_absent = {IsOptional<typename F::Member>::value...};

  std::array<std::size_t, kCount> visit_order{};
  for (std::size_t i = 0; i < kCount; ++i) visit_order[i] = i;
  if (!fields.is_array()) {
    std::sort(visit_order.begin(), visit_order.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  }
  R record{};
  for (std::size_t index : visit_order) {
    const Json* field = fields.find(index, keys[index]);
    if (field == nullptr) continue;
    if (auto decoded = steps[index](table, *field, record); !decoded) return base::unexpected(std::move(decoded).error());
  }
  for (std::size_t index = 0; index < kCount; ++index) {
    if (may_be_absent[index] && !fields.is_array()) continue;
    if (auto present = fields.get(index, keys[index]); !present) return base::unexpected(std::move(present).error());
  }
  if (auto finished = fields.finish(); !finished) return base::unexpected(std::move(finished).error());
  return record;
}

// The named fields of the record's description, with the skip rule on skipped members.
template <class... F>
std::vector<types::Field> describe_fields(types::TypeCollection& c, const std::tuple<F...>& table) {
  std::vector<types::Field> described;
  described.reserve(sizeof...(F));
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              types::Field entry = types::field(std::string(f.name), f.type(c));
              if constexpr (is_skipped<typename std::decay_t<decltype(f)>::FieldCodec>()) {
                entry.attributes = {{types::AttributeRole::SkipOnWrite, ""}, {types::AttributeRole::SkipOnRead, ""}};
              }
              described.push_back(std::move(entry));
            }(),
            ...);
      },
      table);
  return described;
}

// The description of a record of named fields under the camel-case rule, registered as `name` in
// `module_path`.
template <class... F>
types::TypeExpr describe_record(types::TypeCollection& c, std::string_view module_path, std::string_view name,
                                const std::tuple<F...>& table) {
  return types::TypeExpr::named_type(c.register_type(module_path, name, [&table](types::TypeCollection& inner) {
    return types::camel_case_record(describe_fields(inner, table));
  }));
}

}  // namespace wire::record
