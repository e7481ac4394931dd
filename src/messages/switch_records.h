// The four feature switches and the skew set-up state as the pages receive them. Each payload is
// written bare: the switches as true or false, the skew state as "none", "origin" or "full".
#pragma once

#include <optional>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "wire/codec.h"

namespace tabulon::messages {

struct EnableUserManagement {
  bool enabled = false;
  bool operator==(const EnableUserManagement&) const = default;
};
constexpr BoundEvent bound_event(wire::Tag<EnableUserManagement>) {
  return {"enable-user-management", EventKind::State};
}

struct EnableXOnlyOperation {
  bool enabled = false;
  bool operator==(const EnableXOnlyOperation&) const = default;
};
constexpr BoundEvent bound_event(wire::Tag<EnableXOnlyOperation>) {
  return {"enable-x-only-operation", EventKind::State};
}

struct EnableNonlinearCorrection {
  bool enabled = false;
  bool operator==(const EnableNonlinearCorrection&) const = default;
};
constexpr BoundEvent bound_event(wire::Tag<EnableNonlinearCorrection>) {
  return {"enable-nonlinear-correction", EventKind::State};
}

struct EnableSkewCorrection {
  bool enabled = false;
  bool operator==(const EnableSkewCorrection&) const = default;
};
constexpr BoundEvent bound_event(wire::Tag<EnableSkewCorrection>) {
  return {"enable-skew-correction", EventKind::State};
}

// How far the skew compensation has been set up.
enum class SkewState {
  None,    // the origin's X or Y is not set
  Origin,  // the origin is set, the skew point's X or Y is not
  Full,    // origin and point are both set
};

struct SkewAdjustmentStatusUpdated {
  SkewState state = SkewState::None;
  bool operator==(const SkewAdjustmentStatusUpdated&) const = default;
};
constexpr BoundEvent bound_event(wire::Tag<SkewAdjustmentStatusUpdated>) {
  return {"skew-adjustment-status-updated", EventKind::State};
}

// The state of a skew set-up from which coordinates are present; their values play no part.
SkewState derive_skew_state(const std::optional<double>& origin_x, const std::optional<double>& origin_y,
                            const std::optional<double>& point_x, const std::optional<double>& point_y);

// The emitters of the five events; each runs under the caller's model lock and returns the emit's
// failure, if any.
EmitResult emit_enable_user_management(const AppHandle& app, bool enabled);
EmitResult emit_enable_x_only_operation(const AppHandle& app, bool enabled);
EmitResult emit_enable_nonlinear_correction(const AppHandle& app, bool enabled);
EmitResult emit_enable_skew_correction(const AppHandle& app, bool enabled);
EmitResult emit_skew_adjustment_status_updated(const AppHandle& app, SkewState state);

void write_json(wire::JsonWriter& w, const EnableUserManagement& payload);
void write_json(wire::JsonWriter& w, const EnableXOnlyOperation& payload);
void write_json(wire::JsonWriter& w, const EnableNonlinearCorrection& payload);
void write_json(wire::JsonWriter& w, const EnableSkewCorrection& payload);
void write_json(wire::JsonWriter& w, SkewState state);
void write_json(wire::JsonWriter& w, const SkewAdjustmentStatusUpdated& payload);

wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<EnableUserManagement>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<EnableXOnlyOperation>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<EnableNonlinearCorrection>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<EnableSkewCorrection>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<SkewState>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<SkewAdjustmentStatusUpdated>);

}  // namespace tabulon::messages
