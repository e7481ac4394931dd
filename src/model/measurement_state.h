// The measurement in progress and the finished measurements the model keeps, in metres and
// radians. A finished measurement's numbers are plain doubles: degenerate geometry leaves them
// infinite or NaN, and the page writers turn those into null.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "model/uuid.h"

namespace tabulon::model {

// A captured point in the skew frame, metres; both coordinates always present.
struct ModelPoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const ModelPoint&, const ModelPoint&) = default;
};

// The name and identifier a measurement carries from its start command to its record.
struct MeasurementId {
  std::string name;
  Uuid uuid;

  friend bool operator==(const MeasurementId&, const MeasurementId&) = default;
};

namespace measure_state {
struct FreeRoam {
  friend bool operator==(const FreeRoam&, const FreeRoam&) = default;
};
struct Point {
  MeasurementId id;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Line {
  MeasurementId id;
  friend bool operator==(const Line&, const Line&) = default;
};
struct LineFirstPoint {
  MeasurementId id;
  ModelPoint p1;
  friend bool operator==(const LineFirstPoint&, const LineFirstPoint&) = default;
};
struct LineStraightness {
  MeasurementId id;
  friend bool operator==(const LineStraightness&, const LineStraightness&) = default;
};
struct LineStraightnessPoints {
  MeasurementId id;
  std::vector<ModelPoint> points;  // at least one, in capture order
  friend bool operator==(const LineStraightnessPoints&, const LineStraightnessPoints&) = default;
};
struct ArcLength {
  MeasurementId id;
  friend bool operator==(const ArcLength&, const ArcLength&) = default;
};
struct ArcLengthFirstPoint {
  MeasurementId id;
  ModelPoint p1;
  friend bool operator==(const ArcLengthFirstPoint&, const ArcLengthFirstPoint&) = default;
};
struct ArcLengthTwoPoints {
  MeasurementId id;
  ModelPoint p1;
  ModelPoint p2;
  friend bool operator==(const ArcLengthTwoPoints&, const ArcLengthTwoPoints&) = default;
};
}  // namespace measure_state

using MeasureState =
    std::variant<measure_state::FreeRoam, measure_state::Point, measure_state::Line, measure_state::LineFirstPoint,
                 measure_state::LineStraightness, measure_state::LineStraightnessPoints, measure_state::ArcLength,
                 measure_state::ArcLengthFirstPoint, measure_state::ArcLengthTwoPoints>;

namespace recorded {
struct Point {
  MeasurementId id;
  ModelPoint point;
};
struct Line {
  MeasurementId id;
  ModelPoint p1;
  ModelPoint p2;
  double length = 0.0;
  double slope = 0.0;  // radians, [0, 2π)
};
struct LineStraightness {
  MeasurementId id;
  std::vector<ModelPoint> points;  // three or more
  double length = 0.0;
  double slope = 0.0;
  double max_deviation = 0.0;
};
struct ArcLength {
  MeasurementId id;
  ModelPoint p1;
  ModelPoint p2;
  ModelPoint p3;
  ModelPoint center;
  double radius = 0.0;
  double theta = 0.0;  // radians, the sweep from p1 through p2 to p3
  double arc_length = 0.0;
};
}  // namespace recorded

using RecordedMeasurement =
    std::variant<recorded::Point, recorded::Line, recorded::LineStraightness, recorded::ArcLength>;

// The name and identifier of whatever is in progress, or nullptr in free roam.
const MeasurementId* measurement_id(const MeasureState& state);
MeasurementId* measurement_id(MeasureState& state);
const MeasurementId& measurement_id(const RecordedMeasurement& measurement);
MeasurementId& measurement_id(RecordedMeasurement& measurement);

}  // namespace tabulon::model
