// The records with which the pages learn which camera to show and how to draw the aiming overlay,
// the payloads of "camera-index-updated" and "camera-overlay-state-updated", and the generated
// reticle settings the page sends to set_generated_overlay_settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "wire/codec.h"

namespace tabulon::messages {

// One camera of the operating system's enumeration (list_cameras).
struct CameraDescriptor {
  std::uint32_t index = 0;  // the camera index used everywhere else
  std::string name;

  friend bool operator==(const CameraDescriptor&, const CameraDescriptor&) = default;
};

enum class CameraOverlayGeneratedLineMode { Solid, Dotted };

// The generated reticle: lines across the picture and a circle at its centre.
struct CameraOverlayGeneratedSettings {
  bool horizontal_enabled = false;
  bool vertical_enabled = false;
  bool circle_enabled = false;
  std::uint32_t horizontal_count = 0;
  std::uint32_t vertical_count = 0;
  std::uint32_t circle_radius_px = 0;
  CameraOverlayGeneratedLineMode line_mode = CameraOverlayGeneratedLineMode::Solid;
  std::uint32_t dotted_length = 0;
  std::uint32_t dotted_gap = 0;

  friend bool operator==(const CameraOverlayGeneratedSettings&, const CameraOverlayGeneratedSettings&) = default;
};

// One drawing of the vector library.
struct CameraOverlayVector {
  std::int64_t id = 0;  // database row id; what selected_vector_id names
  std::string name;
  std::string vector_src;  // SVG source text
  bool enabled = false;

  friend bool operator==(const CameraOverlayVector&, const CameraOverlayVector&) = default;
};

// The whole overlay setting; always sent whole, never as a difference.
struct CameraOverlayState {
  bool generated_source_enabled = false;
  bool vector_source_enabled = false;
  std::optional<std::int64_t> selected_vector_id;
  std::string color_hex;  // "#RRGGBB", not validated here
  float opacity = 1.0f;   // 0 to 1
  CameraOverlayGeneratedSettings generated;
  std::vector<CameraOverlayVector> vectors;  // ascending id

  friend bool operator==(const CameraOverlayState&, const CameraOverlayState&) = default;
};

// Absent means no camera is chosen.
struct CameraIndexUpdated {
  std::optional<std::uint32_t> camera_index;
};
constexpr BoundEvent bound_event(wire::Tag<CameraIndexUpdated>) { return {"camera-index-updated", EventKind::State}; }

struct CameraOverlayStateUpdated {
  CameraOverlayState state;
};
constexpr BoundEvent bound_event(wire::Tag<CameraOverlayStateUpdated>) {
  return {"camera-overlay-state-updated", EventKind::State};
}

// Compact objects with every key, in field order; the opacity is written from its 32-bit value.
void write_json(wire::JsonWriter& w, const CameraDescriptor& camera);
void write_json(wire::JsonWriter& w, CameraOverlayGeneratedLineMode mode);
void write_json(wire::JsonWriter& w, const CameraOverlayGeneratedSettings& settings);
void write_json(wire::JsonWriter& w, const CameraOverlayVector& vector);
void write_json(wire::JsonWriter& w, const CameraOverlayState& state);
void write_json(wire::JsonWriter& w, const CameraIndexUpdated& payload);
void write_json(wire::JsonWriter& w, const CameraOverlayStateUpdated& payload);

// The `settings` argument: an object with all nine keys (others ignored) or an array of the nine
// values in field order; counts are JSON integers 0..4294967295; the line mode is "solid",
// "dotted" or {"solid":null} / {"dotted":null}. Errors are the decoder's texts.
wire::ReadResult<CameraOverlayGeneratedLineMode> read_json(const wire::Json& value,
                                                           wire::Tag<CameraOverlayGeneratedLineMode>);
wire::ReadResult<CameraOverlayGeneratedSettings> read_json(const wire::Json& value,
                                                           wire::Tag<CameraOverlayGeneratedSettings>);

wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraDescriptor>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraOverlayGeneratedLineMode>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraOverlayGeneratedSettings>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraOverlayVector>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraOverlayState>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraIndexUpdated>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CameraOverlayStateUpdated>);

// "camera-index-updated" with the model's camera index.
EmitResult emit_camera_index_updated(const AppHandle& app, std::optional<std::uint32_t> camera_index);

}  // namespace tabulon::messages
