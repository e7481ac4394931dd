/*
 * Names, prints and describes a device port value. The same kind has two spellings: variant_name
 * feeds the debug text and the type description, json_tag feeds the JSON object. One field table
 * drives both write_json and describe, so the members written and the members described come from
 * a single list. The described variants reach the JSON spelling through renaming attributes, so
 * those attributes and json_tag have to agree.
 */
#include "orvek/messages/device_port.h"

#include <array>

#include "orvek/debug_text.h"
#include "wire/record.h"

namespace orvek::messages {
namespace {

// describe loops over this list, so a new DeviceKind has to be added here as well as to both
// switches, or its variant is absent from the description.
constexpr std::array<DeviceKind, 3> kAllKinds = {DeviceKind::VornixV3, DeviceKind::LunetV3,
                                                 DeviceKind::LunetV4};

// Every kind carries the same fields after its "type" tag.
constexpr auto kFields = wire::record::fields(wire::record::field("com_port", &DevicePort::com_port),
                                              wire::record::field("baud_rate", &DevicePort::baud_rate),
                                              wire::record::field("fw_version", &DevicePort::fw_version));

}  // namespace

std::string_view variant_name(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::VornixV3: return "VornixV3";
    case DeviceKind::LunetV3: return "LunetV3";
    case DeviceKind::LunetV4: return "LunetV4";
  }
  // Reached only by a value outside the enumerators, which then reads as the first kind.
  return "VornixV3";
}

std::string_view json_tag(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::VornixV3: return "vornixV3";
    case DeviceKind::LunetV3: return "lunetV3";
    case DeviceKind::LunetV4: return "lunetV4";
  }
  return "vornixV3";
}

void append_debug(std::string& out, const DevicePort& port) {
  out += variant_name(port.kind);
  out += " { com_port: ";
  append_debug_quoted(out, port.com_port);
  out += ", baud_rate: ";
  devices::append_debug(out, port.baud_rate);
  out += ", fw_version: ";
  append_debug_quoted(out, port.fw_version);
  out += " }";
}

std::string debug_text(const DevicePort& port) {
  std::string out;
  append_debug(out, port);
  return out;
}

void write_json(wire::JsonWriter& w, const DevicePort& port) {
  w.begin_object();
  w.key("type").string(json_tag(port.kind));
  wire::record::write_members(w, port, kFields);
  w.end_object();
}

wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<DevicePort>) {
  using namespace wire::types;
  const TypeId id = collection.register_type(kMessagesModulePath, "DevicePort", [](TypeCollection& c) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    for (DeviceKind kind : kAllKinds) {
      Variant variant;
      variant.name = std::string(variant_name(kind));
      variant.kind = Variant::Kind::Named;
      // The fields are described through the collection passed in, which lets the types they use
      // be registered along with this one.
      variant.fields = wire::record::describe_fields(c, kFields);
      variant.attributes = camel_case_rule();
      type.variants.push_back(std::move(variant));
    }
    // Under the camelCase rule VornixV3 becomes vornixV3, which is what json_tag returns; the tag
    // key must likewise equal the "type" key in write_json.
    type.attributes = {{AttributeRole::RenameAllOnWrite, "camelCase"},
                       {AttributeRole::RenameAllOnRead, "camelCase"},
                       {AttributeRole::TagKey, "type"}};
    return type;
  });
  return TypeExpr::named_type(id);
}

}  // namespace orvek::messages
