#include "messages/position_records.h"

#include <string_view>

namespace tabulon::messages {
namespace {

using wire::types::NamedType;
using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

constexpr std::string_view kMessagesModule = "tabulon_lib::messages";

using wire::types::camel_case_record;

}  // namespace

NonLinearConfiguration build_nonlinear_configuration(
    double reference_distance, double x_range, double y_range, std::size_t rows, std::size_t columns,
    const std::function<bool(std::size_t x_index, std::size_t y_index)>& calibrated) {
  NonLinearConfiguration summary;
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
  w.begin_object();
  w.key("linearCorrectedPositions").begin_array();
  for (const std::optional<double>& coordinate : payload.linear_corrected_positions) {
    w.optional_length_mm(coordinate);
  }
  w.end_array();
  w.key("nonlinearCorrectedPositions").optional_pair_mm(payload.nonlinear_corrected_positions);
  w.key("skewCorrectedPositions").optional_pair_mm(payload.skew_corrected_positions);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const ConnectedDeviceChanged& payload) {
  using wire::write_json;
  w.begin_object();
  w.key("connectedDevice");
  write_json(w, payload.connected_device);
  w.key("defaultDevice");
  write_json(w, payload.default_device);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const NonLinearConfiguration& configuration) {
  using wire::write_json;
  w.begin_object();
  w.key("referenceDistance").f64(configuration.reference_distance);
  w.key("xRange").f64(configuration.x_range);
  w.key("yRange").f64(configuration.y_range);
  w.key("countCalibrationPoints");
  write_json(w, configuration.count_calibration_points);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const NonLinearCorrectionUpdated& payload) {
  using wire::write_json;
  write_json(w, payload.configuration);
}

void write_json(wire::JsonWriter& w, const XLinearCorrectionUpdated& payload) {
  write_json(w, payload.configuration);
}

void write_json(wire::JsonWriter& w, const YLinearCorrectionUpdated& payload) {
  write_json(w, payload.configuration);
}

TypeExpr describe(TypeCollection& c, wire::Tag<PositionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "PositionUpdated", [](TypeCollection&) {
    const TypeExpr f64 = TypeExpr::of(Primitive::F64);
    return camel_case_record({
        wire::types::field("linear_corrected_positions", TypeExpr::pair(TypeExpr::optional(f64))),
        wire::types::field("nonlinear_corrected_positions", TypeExpr::optional(TypeExpr::pair(f64))),
        wire::types::field("skew_corrected_positions", TypeExpr::optional(TypeExpr::pair(f64))),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<ConnectedDeviceChanged>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "ConnectedDeviceChanged", [](TypeCollection& inner) {
    using wire::describe;
    return camel_case_record({
        wire::types::field("connected_device", describe(inner, wire::Tag<std::optional<DevicePort>>{})),
        wire::types::field("default_device", describe(inner, wire::Tag<std::optional<std::string>>{})),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<NonLinearConfiguration>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "NonLinearConfiguration", [](TypeCollection&) {
    const TypeExpr f64 = TypeExpr::of(Primitive::F64);
    return camel_case_record({
        wire::types::field("reference_distance", f64),
        wire::types::field("x_range", f64),
        wire::types::field("y_range", f64),
        wire::types::field("count_calibration_points", TypeExpr::list(TypeExpr::of(Primitive::Usize))),
    });
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<NonLinearCorrectionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "NonLinearCorrectionUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(TypeExpr::optional(describe(inner, wire::Tag<NonLinearConfiguration>{})));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<XLinearCorrectionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "XLinearCorrectionUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(describe(inner, wire::Tag<LinearAxisConfiguration>{}));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<YLinearCorrectionUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModule, "YLinearCorrectionUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(describe(inner, wire::Tag<LinearAxisConfiguration>{}));
  }));
}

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
