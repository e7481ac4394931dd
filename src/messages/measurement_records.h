// The records the pages draw their measurement panel from ("free-measurement-updated"), and the
// grid point of a gage calibration file. The measurement records already hold millimetres and
// degrees (the list builder converts from the model's metres and radians), so their writers write
// every number as it stands; a number that is not finite is written as null.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "messages/events.h"
#include "wire/codec.h"

namespace tabulon::messages {

// A position in millimetres: {"x":…,"y":…}.
struct Point {
  std::optional<double> x;
  std::optional<double> y;

  bool operator==(const Point&) const = default;
};

// A line from p1 to p2; slope in degrees from +X towards +Y, 0 up to below 360.
struct Line {
  std::optional<Point> p1;
  std::optional<Point> p2;
  std::optional<double> length;
  std::optional<double> slope;

  bool operator==(const Line&) const = default;
};

// The line through the first and the last captured point, and the largest distance of the points
// between them from that line.
struct LineStraightness {
  std::vector<Point> points;
  std::optional<double> length;
  std::optional<double> slope;
  std::optional<double> max_deviation;

  bool operator==(const LineStraightness&) const = default;
};

// An arc from p1 through p2 to p3; theta in degrees at the centre.
struct ArcLength {
  std::optional<Point> p1;
  std::optional<Point> p2;
  std::optional<Point> p3;
  std::optional<Point> center;
  std::optional<double> radius;
  std::optional<double> theta;
  std::optional<double> arc_length;

  bool operator==(const ArcLength&) const = default;
};

// One named measurement, tagged by "type": "none", "point", "line", "lineStraightness" or
// "arcLength". `uuid` is the 36-character lower-case hyphenated text of the identifier.
struct Measurement {
  struct None {
    bool operator==(const None&) const = default;
  };
  struct PointMeasurement {
    std::string name;
    std::string uuid;
    std::optional<messages::Point> point;
    bool operator==(const PointMeasurement&) const = default;
  };
  struct LineMeasurement {
    std::string name;
    std::string uuid;
    messages::Line line;
    bool operator==(const LineMeasurement&) const = default;
  };
  struct LineStraightnessMeasurement {
    std::string name;
    std::string uuid;
    messages::LineStraightness line_straightness;
    bool operator==(const LineStraightnessMeasurement&) const = default;
  };
  struct ArcLengthMeasurement {
    std::string name;
    std::string uuid;
    messages::ArcLength arc_length;
    bool operator==(const ArcLengthMeasurement&) const = default;
  };

  std::variant<None, PointMeasurement, LineMeasurement, LineStraightnessMeasurement, ArcLengthMeasurement>
      value;

  bool operator==(const Measurement&) const = default;
};

// The in-progress item first ({"type":"none"} when idle), then the recorded measurements in
// recording order.
struct FreeMeasurement {
  std::vector<Measurement> measurements;

  bool operator==(const FreeMeasurement&) const = default;
};

// The payload of "free-measurement-updated", written as the bare FreeMeasurement object.
struct FreeMeasurementUpdated {
  FreeMeasurement free_measurement;

  bool operator==(const FreeMeasurementUpdated&) const = default;
};
constexpr BoundEvent bound_event(wire::Tag<FreeMeasurementUpdated>) {
  return {"free-measurement-updated", EventKind::State};
}

// One calibrated cell of a gage calibration file's grid, in millimetres. Read from {"x":…,"y":…}
// (any key order, other keys ignored) or [x, y]; it has no type description.
struct PointMM {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PointMM&) const = default;
};

// The writers stream straight into `w`; they build no JSON tree.
void serialize_point(wire::JsonWriter& w, const Point& point);
void serialize_measurement(wire::JsonWriter& w, const Measurement& measurement);

void write_json(wire::JsonWriter& w, const Point& point);
void write_json(wire::JsonWriter& w, const Line& line);
void write_json(wire::JsonWriter& w, const LineStraightness& line);
void write_json(wire::JsonWriter& w, const ArcLength& arc);
void write_json(wire::JsonWriter& w, const Measurement& measurement);
void write_json(wire::JsonWriter& w, const FreeMeasurement& list);
void write_json(wire::JsonWriter& w, const FreeMeasurementUpdated& payload);
void write_json(wire::JsonWriter& w, const PointMM& point);

wire::ReadResult<PointMM> read_json(const wire::Json& value, wire::Tag<PointMM>);

wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<Point>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<Line>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<LineStraightness>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<ArcLength>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<Measurement>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<FreeMeasurement>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<FreeMeasurementUpdated>);

}  // namespace tabulon::messages
