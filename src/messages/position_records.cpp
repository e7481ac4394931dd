/*
 * Gives the position, device and correction payloads their JSON form and type descriptions, and
 * sends three of them as events. For the records with named fields, one constexpr table drives
 * both the writer and the description, so a field added to the table appears in both. The three
 * correction updates have no table: they write their configuration bare and register a wrapper
 * around its type. Scaling to millimetres happens in the writer for positions, but in the builder
 * for the calibration grid's summary.
 */
#include "messages/position_records.h"

#include <string_view>

#include "messages/module_paths.h"
#include "wire/record.h"

namespace tabulon::messages {
namespace {

using wire::record::field;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

// The field policies do the scaling from metres, so a length added here without one would go out
// unscaled. The first policy treats X and Y separately, giving for example [12.5,null], while the
// other two slots are null as a whole when empty. Names are listed in snake case and reach the
// page in camel case.
constexpr auto kPositionFields = wire::record::fields(
    field<wire::record::PairOfOptionalLengthsMm>("linear_corrected_positions",
                                                 &PositionUpdated::linear_corrected_positions),
    field<wire::record::OptionalPairMm>("nonlinear_corrected_positions",
                                        &PositionUpdated::nonlinear_corrected_positions),
    field<wire::record::OptionalPairMm>("skew_corrected_positions", &PositionUpdated::skew_corrected_positions));

constexpr auto kConnectedDeviceFields = wire::record::fields(
    field("connected_device", &ConnectedDeviceChanged::connected_device),
    field("default_device", &ConnectedDeviceChanged::default_device));

// Already in millimetres: the numbers are written as they stand.
constexpr auto kNonLinearFields = wire::record::fields(
    field("reference_distance", &NonLinearConfiguration::reference_distance),
    field("x_range", &NonLinearConfiguration::x_range), field("y_range", &NonLinearConfiguration::y_range),
    field<wire::record::UsizeList>("count_calibration_points", &NonLinearConfiguration::count_calibration_points));

}  // namespace

// Walks the grid column by column, so the list gets exactly `columns` entries in Y order. With 3
// rows, 2 columns and calibrated cells (0,0), (2,0) and (1,1), the counts are [2,1]. Zero rows
// give a list of zeros, zero columns an empty list. `calibrated` must hold a callable unless one
// of the two counts is zero.
NonLinearConfiguration build_nonlinear_configuration(
    double reference_distance, double x_range, double y_range, std::size_t rows, std::size_t columns,
    const std::function<bool(std::size_t x_index, std::size_t y_index)>& calibrated) {
  NonLinearConfiguration summary;
  // The only scaling these lengths get, because kNonLinearFields writes them unchanged: a spacing
  // of 0.025 m is stored and sent as 25.
  summary.reference_distance = reference_distance * wire::kMetresToMillimetres;
  summary.x_range = x_range * wire::kMetresToMillimetres;
  summary.y_range = y_range * wire::kMetresToMillimetres;
  summary.count_calibration_points.reserve(columns);
  for (std::size_t y_index = 0; y_index < columns; ++y_index) {
    std::uint64_t count = 0;
    for (std::size_t x_index = 0; x_index < rows; ++x_index) {
      if (calibrated(x_index, y_index)) ++count;
    }
    summary.count_calibration_points.push_back(count);
  }
  return summary;
}

void write_json(wire::JsonWriter& w, const PositionUpdated& payload) {
  wire::record::write(w, payload, kPositionFields);
}

void write_json(wire::JsonWriter& w, const ConnectedDeviceChanged& payload) {
  wire::record::write(w, payload, kConnectedDeviceFields);
}

void write_json(wire::JsonWriter& w, const NonLinearConfiguration& configuration) {
  wire::record::write(w, configuration, kNonLinearFields);
}

// The configuration is an optional, so an empty one becomes null and a present one the object
// written from kNonLinearFields, with no enclosing key.
void write_json(wire::JsonWriter& w, const NonLinearCorrectionUpdated& payload) {
  using wire::write_json;
  write_json(w, payload.configuration);
}

// The X and Y payloads produce identical JSON for equal configurations; only the event name tells
// the page which axis changed.
void write_json(wire::JsonWriter& w, const XLinearCorrectionUpdated& payload) {
  write_json(w, payload.configuration);
}

void write_json(wire::JsonWriter& w, const YLinearCorrectionUpdated& payload) {
  write_json(w, payload.configuration);
}

TypeExpr describe(TypeCollection& c, wire::Tag<PositionUpdated>) {
  return wire::record::describe_record(c, kMessagesModulePath, "PositionUpdated", kPositionFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<ConnectedDeviceChanged>) {
  return wire::record::describe_record(c, kMessagesModulePath, "ConnectedDeviceChanged", kConnectedDeviceFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<NonLinearConfiguration>) {
  return wire::record::describe_record(c, kMessagesModulePath, "NonLinearConfiguration", kNonLinearFields);
}

// The optional in the description matches the null the writer can produce. The nested record is
// described through the collection passed to the callback.
TypeExpr describe(TypeCollection& c, wire::Tag<NonLinearCorrectionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "NonLinearCorrectionUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(TypeExpr::optional(describe(inner, wire::Tag<NonLinearConfiguration>{})));
  }));
}

// No optional here, unlike the nonlinear update: a linear axis payload always holds a
// configuration.
TypeExpr describe(TypeCollection& c, wire::Tag<XLinearCorrectionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "XLinearCorrectionUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(describe(inner, wire::Tag<LinearAxisConfiguration>{}));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<YLinearCorrectionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "YLinearCorrectionUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(describe(inner, wire::Tag<LinearAxisConfiguration>{}));
  }));
}

// The payload's type selects the event through its bound_event overload. The result goes back to
// the caller unexamined, so handling a failed emit is the caller's job.
EmitResult emit_position_updated(const AppHandle& app, const PositionUpdated& payload) {
  return emit_event(app, payload);
}

EmitResult emit_x_linear_correction_updated(const AppHandle& app, const XLinearCorrectionUpdated& payload) {
  return emit_event(app, payload);
}

EmitResult emit_y_linear_correction_updated(const AppHandle& app, const YLinearCorrectionUpdated& payload) {
  return emit_event(app, payload);
}

}  // namespace tabulon::messages
