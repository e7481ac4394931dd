// The free-measurement list: item 0 is the measurement in progress, completed with the live point
// where the state has room for one; the recorded measurements follow, converted as they stand.
#include <optional>
#include <type_traits>

#include "model/input_position.h"
#include "model/measurement_geometry.h"
#include "model/model_events.h"
#include "model/page_measurement.h"
#include "model/skew/skew_transform.h"
#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

namespace msg = messages;
using std::nullopt;
constexpr double kMm = wire::kMetresToMillimetres;
constexpr double kDeg = wire::kRadiansToDegrees;

msg::Point page_point(const ModelPoint& p) { return {p.x * kMm, p.y * kMm}; }

std::vector<msg::Point> page_points(const std::vector<ModelPoint>& points) {
  // The extra place is for the live point that a straightness measurement in progress appends,
  // sparing a reallocation.
  std::vector<msg::Point> out;
  out.reserve(points.size() + 1);
  for (const ModelPoint& p : points) out.push_back(page_point(p));
  return out;
}

// Picks the measurement kind from the body's type alone. A point's body must be passed as an
// optional, because a bare msg::Point would fall through to the arc branch and not compile.
template <class Body>
msg::Measurement named(const MeasurementId& id, Body body) {
  using msg::Measurement;
  if constexpr (std::is_same_v<Body, std::optional<msg::Point>>) {
    return {Measurement::PointMeasurement{id.name, to_text(id.uuid), std::move(body)}};
  } else if constexpr (std::is_same_v<Body, msg::Line>) {
    return {Measurement::LineMeasurement{id.name, to_text(id.uuid), std::move(body)}};
  } else if constexpr (std::is_same_v<Body, msg::LineStraightness>) {
    return {Measurement::LineStraightnessMeasurement{id.name, to_text(id.uuid), std::move(body)}};
  } else {
    return {Measurement::ArcLengthMeasurement{id.name, to_text(id.uuid), std::move(body)}};
  }
}

msg::Line page_line(const ModelPoint& p1, const ModelPoint& p2) {
  return {page_point(p1), page_point(p2), distance(p1, p2) * kMm, direction(p1, p2) * kDeg};
}

msg::ArcLength page_arc(const ModelPoint& p1, const ModelPoint& p2, const ModelPoint& p3) {
  const ArcGeometry arc = arc_through(p1, p2, p3);
  return {page_point(p1), page_point(p2), page_point(p3), page_point(arc.center),
          arc.radius * kMm, arc.theta * kDeg, arc.arc_length * kMm};
}

// Item 0. `live` is the live point in the skew frame, when there is one.
struct InProgress {
  // A reference, so the visitor must not outlive the optional it was given; in_progress_item
  // creates and uses both within one expression.
  const std::optional<ModelPoint>& live;

  std::optional<msg::Point> live_point() const {
    return live ? std::optional<msg::Point>(page_point(*live)) : nullopt;
  }

  // Free roam still yields an item, so the recorded measurements start at index 1 in every state.
  msg::Measurement operator()(const measure_state::FreeRoam&) const { return {msg::Measurement::None{}}; }
  msg::Measurement operator()(const measure_state::Point& s) const { return named(s.id, live_point()); }
  msg::Measurement operator()(const measure_state::Line& s) const {
    return named(s.id, msg::Line{live_point(), nullopt, nullopt, nullopt});
  }
  msg::Measurement operator()(const measure_state::LineFirstPoint& s) const {
    // Without a live point the line has its first end only, and length and slope stay empty rather
    // than zero.
    if (!live) return named(s.id, msg::Line{page_point(s.p1), nullopt, nullopt, nullopt});
    return named(s.id, page_line(s.p1, *live));
  }
  msg::Measurement operator()(const measure_state::LineStraightness& s) const {
    msg::LineStraightness body;
    // The live point is shown as the first point of the list although nothing has been stored yet.
    if (live) body.points.push_back(page_point(*live));
    return named(s.id, std::move(body));
  }
  msg::Measurement operator()(const measure_state::LineStraightnessPoints& s) const {
    msg::LineStraightness body;
    body.points = page_points(s.points);
    // With stored points A, B, C and live point D, length and slope are those from A to D, and the
    // deviation is taken over B and C. Without a live point only the stored points go out, with no
    // derived values.
    if (live) {
      body.points.push_back(page_point(*live));
      // Guards front() and subspan(1), both undefined on an empty list; with one stored point the
      // interior is simply empty.
      if (!s.points.empty()) {
        const ModelPoint& first = s.points.front();
        body.length = distance(first, *live) * kMm;
        body.slope = direction(first, *live) * kDeg;
        // Every stored point after the first is interior; the live point is the last.
        body.max_deviation =
            max_deviation(first, *live, std::span<const ModelPoint>(s.points).subspan(1)) * kMm;
      }
    }
    return named(s.id, std::move(body));
  }
  msg::Measurement operator()(const measure_state::ArcLength& s) const {
    return named(s.id, msg::ArcLength{live_point(), nullopt, nullopt, nullopt, nullopt, nullopt, nullopt});
  }
  // The live point takes the next free place, here the second. Centre, radius and angle wait for a
  // third point.
  msg::Measurement operator()(const measure_state::ArcLengthFirstPoint& s) const {
    return named(s.id, msg::ArcLength{page_point(s.p1), live_point(), nullopt, nullopt, nullopt, nullopt, nullopt});
  }
  msg::Measurement operator()(const measure_state::ArcLengthTwoPoints& s) const {
    if (!live) {
      return named(s.id,
                   msg::ArcLength{page_point(s.p1), page_point(s.p2), nullopt, nullopt, nullopt, nullopt, nullopt});
    }
    // The live point stands in as the third point, so the arc is recomputed from the current
    // position whenever the item is built.
    return named(s.id, page_arc(s.p1, s.p2, *live));
  }
};

// Lengths, slopes, deviations and arc values are converted from what was recorded, not recomputed
// from the points.
struct Recorded {
  msg::Measurement operator()(const recorded::Point& m) const {
    return named(m.id, std::optional<msg::Point>(page_point(m.point)));
  }
  msg::Measurement operator()(const recorded::Line& m) const {
    return named(m.id, msg::Line{page_point(m.p1), page_point(m.p2), m.length * kMm, m.slope * kDeg});
  }
  msg::Measurement operator()(const recorded::LineStraightness& m) const {
    return named(m.id, msg::LineStraightness{page_points(m.points), m.length * kMm, m.slope * kDeg,
                                             m.max_deviation * kMm});
  }
  msg::Measurement operator()(const recorded::ArcLength& m) const {
    return named(m.id, msg::ArcLength{page_point(m.p1), page_point(m.p2), page_point(m.p3), page_point(m.center),
                                      m.radius * kMm, m.theta * kDeg, m.arc_length * kMm});
  }
};

// Empty when input_position has no pair to give; each state above then shows just its stored
// points.
std::optional<ModelPoint> live_point(const Model& model) {
  const std::optional<PositionPair> input = input_position(model);
  if (!input) return nullopt;
  // The skew matrix applies whether or not skew correction is switched on.
  const PositionPair skewed = apply_skew_transform(model.skew_setup, *input);
  return ModelPoint{skewed.first, skewed.second};
}

msg::Measurement in_progress_item(const Model& model) {
  // The variant's current state selects the overload, so a new state without one in InProgress
  // fails to compile.
  return std::visit(InProgress{live_point(model)}, model.measure_state);
}

}  // namespace

msg::Measurement page_measurement(const RecordedMeasurement& measurement) {
  return std::visit(Recorded{}, measurement);
}

// The order is part of the result: item 0 first, then the recorded measurements in their stored
// order. With three recorded, the list has four items.
msg::FreeMeasurementUpdated build_free_measurement(const Model& model) {
  msg::FreeMeasurementUpdated payload;
  std::vector<msg::Measurement>& items = payload.free_measurement.measurements;
  items.reserve(model.recorded_measurements.size() + 1);
  items.push_back(in_progress_item(model));
  for (const RecordedMeasurement& measurement : model.recorded_measurements) items.push_back(page_measurement(measurement));
  return payload;
}

// Only item 0 is serialised here. Its text is handed to recorded_measurements, which produces the
// JSON returned, so this function does not walk the recorded entries itself.
SharedJson free_measurement_json(const Model& model) {
  wire::JsonWriter writer;
  write_json(writer, in_progress_item(model));
  return model.recorded_measurements.free_measurement_json(writer.text());
}

}  // namespace tabulon::model
