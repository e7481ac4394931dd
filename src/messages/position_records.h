// The payloads that tell the pages where the table is, which device is open, and how the axes are
// corrected: "position-updated", "connected-device-changed", "non-linear-correction-updated",
// "x-linear-correction-updated" and "y-linear-correction-updated".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "orvek/corrections/linear.h"
#include "orvek/messages/device_port.h"
#include "wire/codec.h"

namespace tabulon::messages {

using orvek::corrections::linear::LinearAxisConfiguration;
using orvek::messages::DevicePort;

// An (x, y) position in metres.
using PositionPair = std::pair<double, double>;

// The model's three corrected position slots, in metres; written in millimetres, each coordinate
// on its own (a coordinate that is not finite after scaling is written as null).
struct PositionUpdated {
  std::array<std::optional<double>, 2> linear_corrected_positions;  // X, then Y; independent
  std::optional<PositionPair> nonlinear_corrected_positions;
  std::optional<PositionPair> skew_corrected_positions;

  friend bool operator==(const PositionUpdated&, const PositionUpdated&) = default;
};
constexpr BoundEvent bound_event(wire::Tag<PositionUpdated>) { return {"position-updated", EventKind::State}; }

struct ConnectedDeviceChanged {
  std::optional<DevicePort> connected_device;  // the device the hardware service has open
  std::optional<std::string> default_device;   // the port name of the last successful connect

  friend bool operator==(const ConnectedDeviceChanged&, const ConnectedDeviceChanged&) = default;
};
// A report: the page acts on each connect and disconnect (either closes the device-fault toast,
// a connect forgets the fault).
constexpr BoundEvent bound_event(wire::Tag<ConnectedDeviceChanged>) {
  return {"connected-device-changed", EventKind::Report};
}

// The summary of the nonlinear calibration grid. Unlike PositionUpdated it already holds
// millimetres: its numbers are written as they stand.
struct NonLinearConfiguration {
  double reference_distance = 0.0;  // millimetres: the grid spacing
  double x_range = 0.0;             // millimetres
  double y_range = 0.0;             // millimetres
  // One entry per Y grid line: how many cells of that column hold a calibrated point.
  std::vector<std::uint64_t> count_calibration_points;

  friend bool operator==(const NonLinearConfiguration&, const NonLinearConfiguration&) = default;
};

// The grid's summary, or null when the model has no calibration grid.
struct NonLinearCorrectionUpdated {
  std::optional<NonLinearConfiguration> configuration;
};
constexpr BoundEvent bound_event(wire::Tag<NonLinearCorrectionUpdated>) {
  return {"non-linear-correction-updated", EventKind::State};
}

struct XLinearCorrectionUpdated {
  LinearAxisConfiguration configuration;
};
constexpr BoundEvent bound_event(wire::Tag<XLinearCorrectionUpdated>) {
  return {"x-linear-correction-updated", EventKind::State};
}

struct YLinearCorrectionUpdated {
  LinearAxisConfiguration configuration;
};
constexpr BoundEvent bound_event(wire::Tag<YLinearCorrectionUpdated>) {
  return {"y-linear-correction-updated", EventKind::State};
}

// Summarises a calibration grid of `rows` X lines and `columns` Y lines whose spacing and ranges
// are in metres. `calibrated(x_index, y_index)` tells whether that cell holds a point; every cell
// of a column is counted, gaps included.
NonLinearConfiguration build_nonlinear_configuration(
    double reference_distance, double x_range, double y_range, std::size_t rows, std::size_t columns,
    const std::function<bool(std::size_t x_index, std::size_t y_index)>& calibrated);

// {"linearCorrectedPositions":[X|null,Y|null],"nonlinearCorrectedPositions":[X,Y]|null,
//  "skewCorrectedPositions":[X,Y]|null}
void write_json(wire::JsonWriter& w, const PositionUpdated& payload);
// {"connectedDevice":{…}|null,"defaultDevice":"…"|null}
void write_json(wire::JsonWriter& w, const ConnectedDeviceChanged& payload);
// {"referenceDistance":n,"xRange":n,"yRange":n,"countCalibrationPoints":[…]}
void write_json(wire::JsonWriter& w, const NonLinearConfiguration& configuration);
void write_json(wire::JsonWriter& w, const NonLinearCorrectionUpdated& payload);
void write_json(wire::JsonWriter& w, const XLinearCorrectionUpdated& payload);
void write_json(wire::JsonWriter& w, const YLinearCorrectionUpdated& payload);

wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<PositionUpdated>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<ConnectedDeviceChanged>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<NonLinearConfiguration>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<NonLinearCorrectionUpdated>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<XLinearCorrectionUpdated>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<YLinearCorrectionUpdated>);

// "position-updated" with the slots the caller copied from the model.
EmitResult emit_position_updated(const AppHandle& app, const PositionUpdated& payload);
// "x-linear-correction-updated" / "y-linear-correction-updated" with the axis's configuration after
// the change.
EmitResult emit_x_linear_correction_updated(const AppHandle& app, const XLinearCorrectionUpdated& payload);
EmitResult emit_y_linear_correction_updated(const AppHandle& app, const YLinearCorrectionUpdated& payload);

}  // namespace tabulon::messages
