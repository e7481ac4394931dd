/*
 * Writes the two hardware payloads as tagged JSON objects and describes the same shapes for the
 * type collection. The writers spell tags and keys out as literals, while the descriptions give
 * PascalCase variant names and a camelCase rule, so the two must be changed together. Both
 * emitters hand their payload to emit_event, which finds the write_json overloads here by the
 * argument's type.
 */
#include "messages/hardware_messages.h"

#include <string_view>
#include <type_traits>

#include "messages/module_paths.h"

namespace tabulon::messages {
namespace {

using namespace wire::types;

// Puts the tag key beside the camelCase rule: the variant's name is then carried under "type", in
// the same object as its fields.
std::vector<Attribute> tagged_camel_case() {
  std::vector<Attribute> attributes = camel_case_rule();
  attributes.push_back({AttributeRole::TagKey, "type"});
  return attributes;
}

// A variant with one string field. `field_name` has to equal the key its write_json branch uses,
// such as "error" for UnparsedHardwareMessage.
Variant text_variant(std::string_view name, std::string_view field_name) {
  Variant variant;
  variant.name = std::string(name);
  variant.kind = Variant::Kind::Named;
  variant.fields.push_back(field(std::string(field_name), TypeExpr::of(Primitive::String)));
  return variant;
}

}  // namespace

EmitResult emit_hardware_error(const AppHandle& app, const HardwareError& error) {
  return emit_event(app, error);
}

EmitResult emit_hardware_autoconfigure_message(const AppHandle& app, const HardwareAutoconfigureMessage& message) {
  return emit_event(app, message);
}

void write_json(wire::JsonWriter& w, const HardwareError& error) {
  using E = HardwareError;
  w.begin_object();
  std::visit(
      [&w](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        // The branch is picked at compile time for each alternative, so variant.message is
        // compiled only where that member exists.
        if constexpr (std::is_same_v<V, E::UnrecognizedHardwareMessage>) {
          w.key("type").string("unrecognizedHardwareMessage");
          w.key("message").string(variant.message);
        } else if constexpr (std::is_same_v<V, E::UnparsedHardwareMessage>) {
          w.key("type").string("unparsedHardwareMessage");
          w.key("error").string(variant.error);
        } else if constexpr (std::is_same_v<V, E::DecodeFailedUtf8HardwareMessage>) {
          w.key("type").string("decodeFailedUtf8HardwareMessage");
        } else if constexpr (std::is_same_v<V, E::IoError>) {
          w.key("type").string("ioError");
        } else {
          // An alternative added to the variant without a branch of its own stops the build here.
          static_assert(std::is_same_v<V, E::LunetConnectionFailed>);
          w.key("type").string("lunetConnectionFailed");
        }
      },
      error.value);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const HardwareAutoconfigureMessage& message) {
  using M = HardwareAutoconfigureMessage;
  w.begin_object();
  // get_if gives null when the other alternative is held; with two alternatives that means
  // Success, written as {"type":"success"}.
  if (const auto* pending = std::get_if<M::Pending>(&message.value)) {
    w.key("type").string("pending");
    w.key("message").string(pending->message);
  } else {
    w.key("type").string("success");
  }
  w.end_object();
}

TypeExpr describe(TypeCollection& collection, wire::Tag<HardwareError>) {
  const TypeId id = collection.register_type(kHardwareModulePath, "HardwareError", [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    // In camelCase these names give the tags written above: LunetConnectionFailed becomes
    // lunetConnectionFailed.
    type.variants = {text_variant("UnrecognizedHardwareMessage", "message"),
                     text_variant("UnparsedHardwareMessage", "error"),
                     unit_variant("DecodeFailedUtf8HardwareMessage"), unit_variant("IoError"),
                     unit_variant("LunetConnectionFailed")};
    type.attributes = tagged_camel_case();
    return type;
  });
  return TypeExpr::named_type(id);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<HardwareAutoconfigureMessage>) {
  const TypeId id = collection.register_type(kHardwareModulePath, "HardwareAutoconfigureMessage", [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    type.variants = {text_variant("Pending", "message"), unit_variant("Success")};
    type.attributes = tagged_camel_case();
    return type;
  });
  return TypeExpr::named_type(id);
}

}  // namespace tabulon::messages
