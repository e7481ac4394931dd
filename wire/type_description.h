// Machine-readable descriptions of every type that crosses to the pages. The pages' typed bindings
// are generated from them, so the wire names they derive must agree with the JSON writers.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire::types {

// Unit is "nothing", written as null: the success value of a command without a result.
// Usize: an unsigned machine-word integer (64 bits here), as grid indices are declared.
enum class Primitive { Bool, U8, U16, U32, U64, I8, I16, I32, I64, F32, F64, String, Unit, Usize };

// Index of a named type inside its collection.
using TypeId = std::size_t;

// The type of a field or an element.
struct TypeExpr {
  enum class Kind { Primitive, Optional, List, Pair, Named, Generic };
  Kind kind = Kind::Primitive;
  Primitive primitive = Primitive::Bool;
  TypeId named = 0;              // Kind::Named
  std::string generic;           // Kind::Generic: the parameter's name ("T")
  std::vector<TypeExpr> args;    // Optional/List/Pair: one; Named: the generic arguments

  static TypeExpr of(Primitive p) { TypeExpr t; t.primitive = p; return t; }
  static TypeExpr optional(TypeExpr inner) { return wrap(Kind::Optional, std::move(inner)); }
  static TypeExpr list(TypeExpr inner) { return wrap(Kind::List, std::move(inner)); }
  static TypeExpr pair(TypeExpr inner) { return wrap(Kind::Pair, std::move(inner)); }
  static TypeExpr named_type(TypeId id, std::vector<TypeExpr> arguments = {}) {
    TypeExpr t; t.kind = Kind::Named; t.named = id; t.args = std::move(arguments); return t;
  }
  static TypeExpr generic_param(std::string name) {
    TypeExpr t; t.kind = Kind::Generic; t.generic = std::move(name); return t;
  }

 private:
  static TypeExpr wrap(Kind kind, TypeExpr inner) {
    TypeExpr t; t.kind = kind; t.args.push_back(std::move(inner)); return t;
  }
};

// The writing rules a description carries.
enum class AttributeRole {
  RenameAllOnWrite,   // container or variant: "camelCase"
  RenameAllOnRead,
  TagKey,             // container: "type" or "status"
  SkipOnWrite,        // field: never written
  SkipOnRead,         // field: never read
};

struct Attribute {
  AttributeRole role;
  std::string value;  // empty for the skip roles
};

struct Field {
  std::string name;   // as declared: "datum_preset"; empty for an unnamed field
  TypeExpr type;
  std::vector<Attribute> attributes;
};

struct Variant {
  enum class Kind { Unit, Unnamed, Named };
  std::string name;   // as declared: "InitDatabase"
  Kind kind = Kind::Unit;
  std::vector<Field> fields;
  std::vector<Attribute> attributes;
};

struct NamedType {
  enum class Shape { Record, Wrapper, Enumeration };
  std::string name;
  std::string module_path;            // "tabulon_lib::messages"
  std::string documentation;          // empty for every type of this program
  std::optional<std::string> deprecation;
  std::vector<std::string> generics;  // only the standard result type has any
  Shape shape = Shape::Record;
  std::vector<Field> fields;          // Record: named fields; Wrapper: exactly one unnamed field
  std::vector<Variant> variants;      // Enumeration
  std::vector<Attribute> attributes;
  bool placeholder = false;           // still being described
};

// The camel-case rule for writing and for reading, as most containers and some variants carry it.
std::vector<Attribute> camel_case_rule();
// A variant without data.
Variant unit_variant(std::string name);
// A named field without attributes.
Field field(std::string name, TypeExpr type);
// A record of named fields under the camel-case rule, as most records of the program are.
NamedType camel_case_record(std::vector<Field> fields);
// A wrapper: one unnamed field of type `inner`, written as the bare inner value.
NamedType wrapper_of(TypeExpr inner, std::vector<Attribute> attributes = {});
// An enumeration of variants without data, with the declared variant names.
NamedType unit_enumeration(std::span<const std::string_view> declared, std::vector<Attribute> attributes);

// Looks up the value of an attribute role, if present.
std::optional<std::string> attribute(const std::vector<Attribute>& attributes, AttributeRole role);
bool has_attribute(const std::vector<Attribute>& attributes, AttributeRole role);

// The camel-case rule: split at underscores, first word lower case, later words capitalised
// ("datum_preset" → "datumPreset"); on a CamelCase variant name it lower-cases the first letter.
std::string camel_case(std::string_view name);

// One entry per named type, keyed by module path and name, in registration order.
class TypeCollection {
 public:
  using Builder = std::function<NamedType(TypeCollection&)>;

  // Returns the type's id; describes it with `build` only when it is not known yet. A reference
  // back to a type still being described finds its placeholder.
  TypeId register_type(std::string_view module_path, std::string_view name, const Builder& build);

  std::optional<TypeId> find(std::string_view module_path, std::string_view name) const;
  const NamedType& at(TypeId id) const { return types_.at(id); }
  std::size_t size() const { return types_.size(); }
  // How many descriptions were completed (each type is counted once).
  std::size_t described_count() const { return described_; }
  const std::vector<NamedType>& all() const { return types_; }

 private:
  std::vector<NamedType> types_;
  std::map<std::pair<std::string, std::string>, TypeId> index_;
  std::size_t described_ = 0;
};

}  // namespace wire::types
