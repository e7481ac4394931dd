/*
 * Assembles type descriptions and keeps them in a collection where a type's id is its position.
 * The free functions fill in shape, fields or variants, and attributes, but leave the name and
 * module path empty; registration sets those once the builder returns. A builder receives the
 * collection itself, so it can register the types it refers to, and ids follow the order in which
 * registrations start, not finish.
 */
#include "wire/type_description.h"

#include <cctype>

namespace wire::types {

std::vector<Attribute> camel_case_rule() {
  return {{AttributeRole::RenameAllOnWrite, "camelCase"}, {AttributeRole::RenameAllOnRead, "camelCase"}};
}

Variant unit_variant(std::string name) {
  Variant variant;
  variant.name = std::move(name);
  return variant;
}

Field field(std::string name, TypeExpr type) { return Field{std::move(name), std::move(type), {}}; }

NamedType camel_case_record(std::vector<Field> fields) {
  NamedType type;
  type.shape = NamedType::Shape::Record;
  type.fields = std::move(fields);
  type.attributes = camel_case_rule();
  return type;
}

NamedType wrapper_of(TypeExpr inner, std::vector<Attribute> attributes) {
  NamedType type;
  type.shape = NamedType::Shape::Wrapper;
  type.fields.push_back(field("", std::move(inner)));
  type.attributes = std::move(attributes);
  return type;
}

NamedType unit_enumeration(std::span<const std::string_view> declared, std::vector<Attribute> attributes) {
  NamedType type;
  type.shape = NamedType::Shape::Enumeration;
  for (std::string_view name : declared) type.variants.push_back(unit_variant(std::string(name)));
  type.attributes = std::move(attributes);
  return type;
}

// The first match wins if a role is repeated. An empty string means the role is present without a
// value; nullopt means it is absent.
std::optional<std::string> attribute(const std::vector<Attribute>& attributes, AttributeRole role) {
  for (const Attribute& a : attributes) {
    if (a.role == role) return a.value;
  }
  return std::nullopt;
}

bool has_attribute(const std::vector<Attribute>& attributes, AttributeRole role) {
  return attribute(attributes, role).has_value();
}

// Must give the same result as CamelKey in wire/record.h, or described keys differ from written
// ones.
std::string camel_case(std::string_view name) {
  std::string out;
  bool upper_next = false;
  bool first_word = true;
  for (char c : name) {
    if (c == '_') {
      // Leading underscores add no capital and repeated ones count once: "_a__b" becomes "aB".
      if (!out.empty()) upper_next = true;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (out.empty() && first_word) {
      out.push_back(static_cast<char>(std::tolower(byte)));
      first_word = false;
    } else if (upper_next) {
      out.push_back(static_cast<char>(std::toupper(byte)));
      upper_next = false;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TypeId TypeCollection::register_type(std::string_view module_path, std::string_view name,
                                     const Builder& build) {
  auto key = std::make_pair(std::string(module_path), std::string(name));
  if (auto it = index_.find(key); it != index_.end()) return it->second;

  const TypeId id = types_.size();
  NamedType placeholder;
  placeholder.name = name;
  placeholder.module_path = module_path;
  placeholder.placeholder = true;
  // The placeholder and its index entry must exist before the builder runs, or a type that refers
  // to itself would recurse without end.
  types_.push_back(std::move(placeholder));
  index_.emplace(std::move(key), id);

  NamedType description = build(*this);
  description.name = name;
  description.module_path = module_path;
  description.placeholder = false;
  // Nested registrations may have reallocated the vector, so the slot is reached by id, not
  // through a reference kept across the build.
  types_[id] = std::move(description);
  ++described_;
  return id;
}

std::optional<TypeId> TypeCollection::find(std::string_view module_path, std::string_view name) const {
  auto it = index_.find(std::make_pair(std::string(module_path), std::string(name)));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

}  // namespace wire::types
