/*
 * Sends the four feature switches and the skew set-up state to the pages, and supplies their JSON
 * and type descriptions. Each emitter wraps a plain value in its own payload type, and that type
 * selects the event, the writer and the description. The switches share one description helper,
 * while the skew state takes its JSON text and variant names from a single table.
 */
#include "messages/switch_records.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "messages/module_paths.h"

namespace tabulon::messages {
namespace {

using namespace wire::types;

struct SkewEntry {
  std::string_view variant;
  std::string_view json;
};
// Rows must follow the declaration order of SkewState, which the writer uses as an index. Each
// json text must also be the camel-case form of its variant, as the description publishes the
// variant names with that rule.
constexpr std::array<SkewEntry, 3> kSkewStates = {{{"None", "none"}, {"Origin", "origin"}, {"Full", "full"}}};

// The switch wrappers carry the camel-case rule, which changes nothing on a bare boolean.
TypeExpr describe_switch(TypeCollection& collection, std::string_view name) {
  return TypeExpr::named_type(collection.register_type(kMessagesModulePath, name, [](TypeCollection&) {
    return wrapper_of(TypeExpr::of(Primitive::Bool), camel_case_rule());
  }));
}

}  // namespace

// The origin is checked first, so a complete point without a complete origin still yields None.
// Origin (0, 0) with point (5, unset) yields Origin: a coordinate of zero counts as set.
SkewState derive_skew_state(const std::optional<double>& origin_x, const std::optional<double>& origin_y,
                            const std::optional<double>& point_x, const std::optional<double>& point_y) {
  if (!origin_x || !origin_y) return SkewState::None;
  if (!point_x || !point_y) return SkewState::Origin;
  return SkewState::Full;
}

// Wrapping the flag is what picks the event: all four switches carry a bool, so a raw one could
// not tell them apart.
EmitResult emit_enable_user_management(const AppHandle& app, bool enabled) {
  return emit_event(app, EnableUserManagement{enabled});
}
EmitResult emit_enable_x_only_operation(const AppHandle& app, bool enabled) {
  return emit_event(app, EnableXOnlyOperation{enabled});
}
EmitResult emit_enable_nonlinear_correction(const AppHandle& app, bool enabled) {
  return emit_event(app, EnableNonlinearCorrection{enabled});
}
EmitResult emit_enable_skew_correction(const AppHandle& app, bool enabled) {
  return emit_event(app, EnableSkewCorrection{enabled});
}
EmitResult emit_skew_adjustment_status_updated(const AppHandle& app, SkewState state) {
  return emit_event(app, SkewAdjustmentStatusUpdated{state});
}

void write_json(wire::JsonWriter& w, const EnableUserManagement& payload) { w.boolean(payload.enabled); }
void write_json(wire::JsonWriter& w, const EnableXOnlyOperation& payload) { w.boolean(payload.enabled); }
void write_json(wire::JsonWriter& w, const EnableNonlinearCorrection& payload) { w.boolean(payload.enabled); }
void write_json(wire::JsonWriter& w, const EnableSkewCorrection& payload) { w.boolean(payload.enabled); }

// The index is unchecked, so `state` must be one of the three declared enumerators.
void write_json(wire::JsonWriter& w, SkewState state) {
  w.string(kSkewStates[static_cast<std::size_t>(state)].json);
}

// Delegates to the SkewState overload, so the page receives a bare string such as "origin" and no
// object around it.
void write_json(wire::JsonWriter& w, const SkewAdjustmentStatusUpdated& payload) { write_json(w, payload.state); }

// Each switch registers under its own name although the shape is the same, which keeps them
// distinct types in the collection.
TypeExpr describe(TypeCollection& collection, wire::Tag<EnableUserManagement>) {
  return describe_switch(collection, "EnableUserManagement");
}
TypeExpr describe(TypeCollection& collection, wire::Tag<EnableXOnlyOperation>) {
  return describe_switch(collection, "EnableXOnlyOperation");
}
TypeExpr describe(TypeCollection& collection, wire::Tag<EnableNonlinearCorrection>) {
  return describe_switch(collection, "EnableNonlinearCorrection");
}
TypeExpr describe(TypeCollection& collection, wire::Tag<EnableSkewCorrection>) {
  return describe_switch(collection, "EnableSkewCorrection");
}

// Registered under the skew module's path, unlike the payload that wraps it. There is no tag key
// among the attributes because the state is written as a bare string.
TypeExpr describe(TypeCollection& collection, wire::Tag<SkewState>) {
  return TypeExpr::named_type(collection.register_type(kSkewModulePath, "SkewState", [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    for (const SkewEntry& state : kSkewStates) type.variants.push_back(unit_variant(std::string(state.variant)));
    type.attributes = camel_case_rule();
    return type;
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<SkewAdjustmentStatusUpdated>) {
  return TypeExpr::named_type(
      collection.register_type(kMessagesModulePath, "SkewAdjustmentStatusUpdated", [](TypeCollection& c) {
        // Describing the state through `c` refers to SkewState as a named type of its own instead
        // of repeating its variants here.
        return wrapper_of(describe(c, wire::Tag<SkewState>{}));
      }));
}

}  // namespace tabulon::messages
