/*
 * Gives the camera messages their JSON form and their type descriptions. Each record has one table
 * of keys and members, used both to write it and to describe it, so the two cannot drift apart;
 * the generated settings are also read through theirs. The two update payloads are wrappers
 * without a key of their own, and the line mode travels as a name looked up by its enum value.
 */
#include "messages/camera_records.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "messages/module_paths.h"
#include "wire/record.h"

namespace tabulon::messages {
namespace {

using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;
using wire::record::field;

// The position of a name is the enumerator's numeric value, for writing and reading alike.
// Reordering this list or the enum alone would swap the modes without any error.
constexpr std::array<std::string_view, 2> kLineModeWire = {"solid", "dotted"};
// Names for the type description, in the same order as the wire names. The camel case rule given
// with them turns "Solid" into "solid", so a new mode needs an entry in both lists that agrees
// under that rule.
constexpr std::array<std::string_view, 2> kLineModeDeclared = {"Solid", "Dotted"};

constexpr auto kDescriptorFields = wire::record::fields(  //
    field("index", &CameraDescriptor::index),             //
    field("name", &CameraDescriptor::name));

// Writer, reader and description share this table, so renaming a key changes all three at once,
// and settings sent under the old key no longer match.
constexpr auto kGeneratedSettingsFields = wire::record::fields(
    field("horizontal_enabled", &CameraOverlayGeneratedSettings::horizontal_enabled),
    field("vertical_enabled", &CameraOverlayGeneratedSettings::vertical_enabled),
    field("circle_enabled", &CameraOverlayGeneratedSettings::circle_enabled),
    field("horizontal_count", &CameraOverlayGeneratedSettings::horizontal_count),
    field("vertical_count", &CameraOverlayGeneratedSettings::vertical_count),
    field("circle_radius_px", &CameraOverlayGeneratedSettings::circle_radius_px),
    field("line_mode", &CameraOverlayGeneratedSettings::line_mode),
    field("dotted_length", &CameraOverlayGeneratedSettings::dotted_length),
    field("dotted_gap", &CameraOverlayGeneratedSettings::dotted_gap));

constexpr auto kVectorFields = wire::record::fields(
    field("id", &CameraOverlayVector::id), field("name", &CameraOverlayVector::name),
    field("vector_src", &CameraOverlayVector::vector_src), field("enabled", &CameraOverlayVector::enabled));

// Opacity names its wire type, Float32, explicitly; the other fields leave it to the type of their
// member. The nested settings and vectors have tables of their own above.
constexpr auto kStateFields = wire::record::fields(
    field("generated_source_enabled", &CameraOverlayState::generated_source_enabled),
    field("vector_source_enabled", &CameraOverlayState::vector_source_enabled),
    field("selected_vector_id", &CameraOverlayState::selected_vector_id),
    field("color_hex", &CameraOverlayState::color_hex),
    field<wire::record::Float32>("opacity", &CameraOverlayState::opacity),
    field("generated", &CameraOverlayState::generated),
    field("vectors", &CameraOverlayState::vectors));

}  // namespace

void write_json(wire::JsonWriter& w, const CameraDescriptor& camera) {
  wire::record::write(w, camera, kDescriptorFields);
}

void write_json(wire::JsonWriter& w, CameraOverlayGeneratedLineMode mode) {
  // Value 1 gives "dotted". A value outside the list, such as 2 from a bad cast, makes `at` throw
  // std::out_of_range instead of reading past the array.
  w.string(kLineModeWire.at(static_cast<std::size_t>(mode)));
}

void write_json(wire::JsonWriter& w, const CameraOverlayGeneratedSettings& settings) {
  wire::record::write(w, settings, kGeneratedSettingsFields);
}

void write_json(wire::JsonWriter& w, const CameraOverlayVector& vector) {
  wire::record::write(w, vector, kVectorFields);
}

void write_json(wire::JsonWriter& w, const CameraOverlayState& state) {
  wire::record::write(w, state, kStateFields);
}

// The index is written bare, with no object or key around it, which is what the wrapper in its
// description declares. It is not a record of this namespace, so wire's overloads are brought in
// for it.
void write_json(wire::JsonWriter& w, const CameraIndexUpdated& payload) {
  using wire::write_json;
  write_json(w, payload.camera_index);
}

// Also a bare wrapper: the JSON is that of the state itself, so a page finds the state's keys at
// the top level of the payload.
void write_json(wire::JsonWriter& w, const CameraOverlayStateUpdated& payload) { write_json(w, payload.state); }

wire::ReadResult<CameraOverlayGeneratedLineMode> read_json(const wire::Json& value,
                                                           wire::Tag<CameraOverlayGeneratedLineMode>) {
  // The cast runs only when a name was matched: "dotted" gives index 1 and so the enumerator with
  // value 1. A failed match passes through as the error it is.
  return wire::read_unit_variant(value, kLineModeWire).transform([](std::size_t index) {
    return static_cast<CameraOverlayGeneratedLineMode>(index);
  });
}

wire::ReadResult<CameraOverlayGeneratedSettings> read_json(const wire::Json& value,
                                                           wire::Tag<CameraOverlayGeneratedSettings>) {
  return wire::record::read<CameraOverlayGeneratedSettings>(value, "CameraOverlayGeneratedSettings",
                                                            kGeneratedSettingsFields);
}

// Registered under the messages module, unlike the overlay types below, which go under the overlay
// module. The path is part of how a type is registered, so the two are not interchangeable.
TypeExpr describe(TypeCollection& c, wire::Tag<CameraDescriptor>) {
  return wire::record::describe_record(c, kMessagesModulePath, "CameraDescriptor", kDescriptorFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayGeneratedLineMode>) {
  return TypeExpr::named_type(c.register_type(kOverlayModulePath, "CameraOverlayGeneratedLineMode", [](TypeCollection&) {
    return wire::types::unit_enumeration(kLineModeDeclared, wire::types::camel_case_rule());
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayGeneratedSettings>) {
  return wire::record::describe_record(c, kOverlayModulePath, "CameraOverlayGeneratedSettings", kGeneratedSettingsFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayVector>) {
  return wire::record::describe_record(c, kOverlayModulePath, "CameraOverlayVector", kVectorFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayState>) {
  return wire::record::describe_record(c, kOverlayModulePath, "CameraOverlayState", kStateFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraIndexUpdated>) {
  // The optional U32 is written out by hand here, not derived from the member. If the type of
  // `camera_index` changes, this line must change with it.
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "CameraIndexUpdated", [](TypeCollection&) {
    return wire::types::wrapper_of(TypeExpr::optional(TypeExpr::of(Primitive::U32)));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayStateUpdated>) {
  // The state is described through the collection handed to the callback, not the outer `c`, so
  // the nested type is registered where the wrapper is being built.
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "CameraOverlayStateUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(describe(inner, wire::Tag<CameraOverlayState>{}));
  }));
}

// An empty index is a value like any other here: the event is still sent, and the pages learn that
// no index is set.
EmitResult emit_camera_index_updated(const AppHandle& app, std::optional<std::uint32_t> camera_index) {
  return emit_event(app, CameraIndexUpdated{camera_index});
}

}  // namespace tabulon::messages
