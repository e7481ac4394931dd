/*
 * Takes a measurement from its start to its record. start_measurement sets the opening state of a
 * kind under a default name; each capture_point visits the current state with Advance, which
 * returns the next state or adds a record and returns to free roam. The MeasurementId moves along
 * from state to state into the record, so rename_measurement looks in the running state first and
 * then among the records.
 */
#include "model/measurement_state_machine.h"

#include <type_traits>

#include "model/measurement_geometry.h"

namespace tabulon::model {
namespace {

template <class Recorded>
std::size_t count_recorded(const Model& model) {
  std::size_t n = 0;
  for (const RecordedMeasurement& m : model.recorded_measurements) {
    if (std::holds_alternative<Recorded>(m)) ++n;
  }
  return n;
}

std::size_t recorded_of_kind(const Model& model, MeasurementKind kind) {
  switch (kind) {
    case MeasurementKind::Point: return count_recorded<recorded::Point>(model);
    case MeasurementKind::Line: return count_recorded<recorded::Line>(model);
    case MeasurementKind::LineStraightness: return count_recorded<recorded::LineStraightness>(model);
    case MeasurementKind::ArcLength: return count_recorded<recorded::ArcLength>(model);
  }
  // Reached only by a value outside the enumerators.
  return 0;
}

// One capture: the state after it, and the record it completes, if any.
struct Advance {
  // A reference, as is records: Advance is meant to live for a single visit, as in capture_point.
  const ModelPoint& p;
  // Read only by LineStraightnessPoints; the other kinds finish by their number of points.
  bool finish;
  RecordedMeasurements& records;

  MeasureState finish_with(RecordedMeasurement record) const {
    records.add(std::move(record));
    return measure_state::FreeRoam{};
  }

  // A capture in free roam changes nothing and records nothing.
  MeasureState operator()(measure_state::FreeRoam s) const { return s; }
  // States come by non-const reference so that the id can be moved out; capture_point replaces the
  // emptied state straight afterwards.
  MeasureState operator()(measure_state::Point& s) const {
    return finish_with(recorded::Point{std::move(s.id), p});
  }
  MeasureState operator()(measure_state::Line& s) const { return measure_state::LineFirstPoint{std::move(s.id), p}; }
  MeasureState operator()(measure_state::LineFirstPoint& s) const {
    return finish_with(recorded::Line{std::move(s.id), s.p1, p, distance(s.p1, p), direction(s.p1, p)});
  }
  MeasureState operator()(measure_state::LineStraightness& s) const {
    return measure_state::LineStraightnessPoints{std::move(s.id), {p}};
  }
  MeasureState operator()(measure_state::LineStraightnessPoints& s) const {
    s.points.push_back(p);
    // Finishing needs three points. With fewer, the request is dropped but the point is kept, and
    // a later capture must ask again. s is a reference, so without std::move the whole list would
    // be copied.
    if (!finish || s.points.size() < 3) return std::move(s);
    // The ends are copied and the deviation worked out first, because the record takes over
    // s.points before distance and direction are evaluated.
    const ModelPoint first = s.points.front();
    const ModelPoint last = s.points.back();
    // Leaves out both ends: of 5 points it covers indexes 1 to 3. The size test above ensures at
    // least one.
    const std::span<const ModelPoint> interior(s.points.data() + 1, s.points.size() - 2);
    const double deviation = max_deviation(first, last, interior);
    return finish_with(recorded::LineStraightness{std::move(s.id), std::move(s.points), distance(first, last),
                                                  direction(first, last), deviation});
  }
  MeasureState operator()(measure_state::ArcLength& s) const {
    return measure_state::ArcLengthFirstPoint{std::move(s.id), p};
  }
  MeasureState operator()(measure_state::ArcLengthFirstPoint& s) const {
    return measure_state::ArcLengthTwoPoints{std::move(s.id), s.p1, p};
  }
  MeasureState operator()(measure_state::ArcLengthTwoPoints& s) const {
    // Collinear points still complete the measurement; their infinite or NaN values go into the
    // record.
    const ArcGeometry arc = arc_through(s.p1, s.p2, p);
    return finish_with(
        recorded::ArcLength{std::move(s.id), s.p1, s.p2, p, arc.center, arc.radius, arc.theta, arc.arc_length});
  }
};

}  // namespace

std::string default_measurement_name(MeasurementKind kind, std::size_t recorded_of_kind) {
  std::string name;
  switch (kind) {
    case MeasurementKind::Point: name = "Point"; break;
    case MeasurementKind::Line: name = "Line"; break;
    case MeasurementKind::LineStraightness: name = "Line with Straightness"; break;
    case MeasurementKind::ArcLength: name = "Arc Length"; break;
  }
  // The number is the count of earlier records: the first line is "Line", the next "Line (1)",
  // then "Line (2)".
  if (recorded_of_kind > 0) name += " (" + std::to_string(recorded_of_kind) + ")";
  return name;
}

void start_measurement(Model& model, MeasurementKind kind, Uuid uuid) {
  // Only finished records count towards the name. A measurement still running is replaced below
  // without leaving a record, so its name can be given again.
  MeasurementId id{default_measurement_name(kind, recorded_of_kind(model, kind)), uuid};
  switch (kind) {
    case MeasurementKind::Point: model.measure_state = measure_state::Point{std::move(id)}; break;
    case MeasurementKind::Line: model.measure_state = measure_state::Line{std::move(id)}; break;
    case MeasurementKind::LineStraightness:
      model.measure_state = measure_state::LineStraightness{std::move(id)};
      break;
    case MeasurementKind::ArcLength: model.measure_state = measure_state::ArcLength{std::move(id)}; break;
  }
}

bool rename_measurement(Model& model, std::string_view uuid_text, std::string name) {
  const std::optional<Uuid> uuid = parse_uuid(uuid_text);
  if (!uuid) return false;
  // name is moved only when the running measurement matches, so it is still whole for the records
  // below.
  if (MeasurementId* id = measurement_id(model.measure_state); id != nullptr && id->uuid == *uuid) {
    id->name = std::move(name);
    return true;
  }
  return model.recorded_measurements.rename(*uuid, std::move(name));
}

void reset_free_roam(Model& model) {
  model.measure_state = measure_state::FreeRoam{};
  model.recorded_measurements.clear();
  model.skew_setup = SkewSetup{};
  // With skew correction off, skew_position is left as it stands although the set-up is cleared.
  if (model.skew_correction_enabled) model.skew_position.reset();
}

void capture_point(Model& model, const ModelPoint& point, bool finish_compound) {
  // The visitor moves parts out of measure_state, so the result is completed in next before the
  // old state is replaced.
  MeasureState next = std::visit(Advance{point, finish_compound, model.recorded_measurements}, model.measure_state);
  model.measure_state = std::move(next);
}

}  // namespace tabulon::model
