#include "messages/camera_records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace tabulon::messages {
namespace {

using wire::types::NamedType;
using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

constexpr std::string_view kOverlayModule = "tabulon_lib::model::camara_overlay";
constexpr std::string_view kMessagesModule = "tabulon_lib::messages";

constexpr std::array<std::string_view, 2> kLineModeWire = {"solid", "dotted"};
constexpr std::array<std::string_view, 2> kLineModeDeclared = {"Solid", "Dotted"};

using wire::types::camel_case_record;

// Reads one field into its place in the record; returns the decoder's error, if any.
using FieldDecoder = std::function<wire::Expected<void, std::string>(const wire::Json&)>;

template <class T, class Reader>
FieldDecoder decode_into(T& target, Reader reader) {
  return [&target, reader](const wire::Json& value) -> wire::Expected<void, std::string> {
    wire::ReadResult<T> read = reader(value);
    if (!read) return wire::unexpected(std::move(read).error());
    target = std::move(*read);
    return {};
  };
}

}  // namespace

void write_json(wire::JsonWriter& w, const CameraDescriptor& camera) {
  w.begin_object();
  w.key("index").unsigned_integer(camera.index);
  w.key("name").string(camera.name);
  w.end_object();
}

void write_json(wire::JsonWriter& w, CameraOverlayGeneratedLineMode mode) {
  w.string(kLineModeWire.at(static_cast<std::size_t>(mode)));
}

void write_json(wire::JsonWriter& w, const CameraOverlayGeneratedSettings& settings) {
  w.begin_object();
  w.key("horizontalEnabled").boolean(settings.horizontal_enabled);
  w.key("verticalEnabled").boolean(settings.vertical_enabled);
  w.key("circleEnabled").boolean(settings.circle_enabled);
  w.key("horizontalCount").unsigned_integer(settings.horizontal_count);
  w.key("verticalCount").unsigned_integer(settings.vertical_count);
  w.key("circleRadiusPx").unsigned_integer(settings.circle_radius_px);
  w.key("lineMode");
  write_json(w, settings.line_mode);
  w.key("dottedLength").unsigned_integer(settings.dotted_length);
  w.key("dottedGap").unsigned_integer(settings.dotted_gap);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const CameraOverlayVector& vector) {
  w.begin_object();
  w.key("id").integer(vector.id);
  w.key("name").string(vector.name);
  w.key("vectorSrc").string(vector.vector_src);
  w.key("enabled").boolean(vector.enabled);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const CameraOverlayState& state) {
  using wire::write_json;
  w.begin_object();
  w.key("generatedSourceEnabled").boolean(state.generated_source_enabled);
  w.key("vectorSourceEnabled").boolean(state.vector_source_enabled);
  w.key("selectedVectorId");
  write_json(w, state.selected_vector_id);
  w.key("colorHex").string(state.color_hex);
  // From the 32-bit value itself: 0.55f is "0.55", not its widened 0.550000011920929.
  w.key("opacity").f32(state.opacity);
  w.key("generated");
  write_json(w, state.generated);
  w.key("vectors");
  write_json(w, state.vectors);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const CameraIndexUpdated& payload) {
  using wire::write_json;
  write_json(w, payload.camera_index);
}

void write_json(wire::JsonWriter& w, const CameraOverlayStateUpdated& payload) { write_json(w, payload.state); }

wire::ReadResult<CameraOverlayGeneratedLineMode> read_json(const wire::Json& value,
                                                           wire::Tag<CameraOverlayGeneratedLineMode>) {
  wire::ReadResult<std::size_t> index = wire::read_unit_variant(value, kLineModeWire);
  if (!index) return wire::unexpected(std::move(index).error());
  return static_cast<CameraOverlayGeneratedLineMode>(*index);
}

wire::ReadResult<CameraOverlayGeneratedSettings> read_json(const wire::Json& value,
                                                           wire::Tag<CameraOverlayGeneratedSettings>) {
  constexpr std::size_t kFieldCount = 9;
  wire::ReadResult<wire::StructFields> fields =
      wire::StructFields::open(value, "CameraOverlayGeneratedSettings", kFieldCount);
  if (!fields) return wire::unexpected(std::move(fields).error());

  CameraOverlayGeneratedSettings settings;
  const auto line_mode = [](const wire::Json& v) { return read_json(v, wire::Tag<CameraOverlayGeneratedLineMode>{}); };
  const std::array<std::pair<std::string_view, FieldDecoder>, kFieldCount> table = {{
      {"horizontalEnabled", decode_into(settings.horizontal_enabled, wire::read_bool)},
      {"verticalEnabled", decode_into(settings.vertical_enabled, wire::read_bool)},
      {"circleEnabled", decode_into(settings.circle_enabled, wire::read_bool)},
      {"horizontalCount", decode_into(settings.horizontal_count, wire::read_u32)},
      {"verticalCount", decode_into(settings.vertical_count, wire::read_u32)},
      {"circleRadiusPx", decode_into(settings.circle_radius_px, wire::read_u32)},
      {"lineMode", decode_into(settings.line_mode, line_mode)},
      {"dottedLength", decode_into(settings.dotted_length, wire::read_u32)},
      {"dottedGap", decode_into(settings.dotted_gap, wire::read_u32)},
  }};

  // The decoder meets an array's values in field order and an object's keys in ascending byte
  // order (the order the parsed object holds them); the first bad value is the error.
  std::array<std::size_t, kFieldCount> visit_order{};
  for (std::size_t i = 0; i < kFieldCount; ++i) visit_order[i] = i;
  if (!fields->is_array()) {
    std::sort(visit_order.begin(), visit_order.end(),
              [&](std::size_t a, std::size_t b) { return table[a].first < table[b].first; });
  }
  for (std::size_t index : visit_order) {
    const wire::Json* field = fields->find(index, table[index].first);
    if (field == nullptr) continue;
    if (auto decoded = table[index].second(*field); !decoded) return wire::unexpected(std::move(decoded).error());
  }
  // Only then is the first missing field, in field order, reported.
  for (std::size_t index = 0; index < kFieldCount; ++index) {
    if (auto present = fields->get(index, table[index].first); !present) {
      return wire::unexpected(std::move(present).error());
    }
  }
  if (auto finished = fields->finish(); !finished) return wire::unexpected(std::move(finished).error());
  return settings;
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraDescriptor>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "CameraDescriptor", [](TypeCollection&) {
    return camel_case_record({
        wire::types::field("index", TypeExpr::of(Primitive::U32)),
        wire::types::field("name", TypeExpr::of(Primitive::String)),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayGeneratedLineMode>) {
  return TypeExpr::named_type(c.register_type(kOverlayModule, "CameraOverlayGeneratedLineMode", [](TypeCollection&) {
    return wire::types::unit_enumeration(kLineModeDeclared, wire::types::camel_case_rule());
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayGeneratedSettings>) {
  return TypeExpr::named_type(c.register_type(kOverlayModule, "CameraOverlayGeneratedSettings", [](TypeCollection& inner) {
    const TypeExpr boolean = TypeExpr::of(Primitive::Bool);
    const TypeExpr count = TypeExpr::of(Primitive::U32);
    return camel_case_record({
        wire::types::field("horizontal_enabled", boolean),
        wire::types::field("vertical_enabled", boolean),
        wire::types::field("circle_enabled", boolean),
        wire::types::field("horizontal_count", count),
        wire::types::field("vertical_count", count),
        wire::types::field("circle_radius_px", count),
        wire::types::field("line_mode", describe(inner, wire::Tag<CameraOverlayGeneratedLineMode>{})),
        wire::types::field("dotted_length", count),
        wire::types::field("dotted_gap", count),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayVector>) {
  return TypeExpr::named_type(c.register_type(kOverlayModule, "CameraOverlayVector", [](TypeCollection&) {
    return camel_case_record({
        wire::types::field("id", TypeExpr::of(Primitive::I64)),
        wire::types::field("name", TypeExpr::of(Primitive::String)),
        wire::types::field("vector_src", TypeExpr::of(Primitive::String)),
        wire::types::field("enabled", TypeExpr::of(Primitive::Bool)),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayState>) {
  return TypeExpr::named_type(c.register_type(kOverlayModule, "CameraOverlayState", [](TypeCollection& inner) {
    const TypeExpr boolean = TypeExpr::of(Primitive::Bool);
    return camel_case_record({
        wire::types::field("generated_source_enabled", boolean),
        wire::types::field("vector_source_enabled", boolean),
        wire::types::field("selected_vector_id", TypeExpr::optional(TypeExpr::of(Primitive::I64))),
        wire::types::field("color_hex", TypeExpr::of(Primitive::String)),
        wire::types::field("opacity", TypeExpr::of(Primitive::F32)),
        wire::types::field("generated", describe(inner, wire::Tag<CameraOverlayGeneratedSettings>{})),
        wire::types::field("vectors", TypeExpr::list(describe(inner, wire::Tag<CameraOverlayVector>{}))),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraIndexUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "CameraIndexUpdated", [](TypeCollection&) {
    return wire::types::wrapper_of(TypeExpr::optional(TypeExpr::of(Primitive::U32)));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CameraOverlayStateUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "CameraOverlayStateUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(describe(inner, wire::Tag<CameraOverlayState>{}));
  }));
}

EmitResult emit_camera_index_updated(const AppHandle& app, std::optional<std::uint32_t> camera_index) {
  return emit_event(app, CameraIndexUpdated{camera_index});
}

}  // namespace tabulon::messages
