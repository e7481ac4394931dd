/*
 * Writes measurements and points as JSON, reads PointMM back, and describes the written records
 * for the type collection. One constant table per record pairs keys with member pointers, and both
 * the writer and the description take that table, so a field added to it reaches both. Measurement
 * is a tagged variant and FreeMeasurementUpdated a wrapper, so these two are put together by hand
 * and their writer and description must be kept in step.
 */
#include "messages/measurement_records.h"

#include <string_view>
#include <type_traits>

#include "messages/module_paths.h"
#include "wire/record.h"

namespace tabulon::messages {
namespace {

using namespace wire::types;
using wire::record::field;

// The string is the key and the pointer the member it stands for, so a key renamed here changes
// the JSON and the described type together.
constexpr auto kPointFields = wire::record::fields(field("x", &Point::x), field("y", &Point::y));

constexpr auto kLineFields = wire::record::fields(field("p1", &Line::p1), field("p2", &Line::p2),
                                                  field("length", &Line::length), field("slope", &Line::slope));

constexpr auto kLineStraightnessFields = wire::record::fields(
    field("points", &LineStraightness::points), field("length", &LineStraightness::length),
    field("slope", &LineStraightness::slope), field("max_deviation", &LineStraightness::max_deviation));

constexpr auto kArcLengthFields = wire::record::fields(
    field("p1", &ArcLength::p1), field("p2", &ArcLength::p2), field("p3", &ArcLength::p3),
    field("center", &ArcLength::center), field("radius", &ArcLength::radius), field("theta", &ArcLength::theta),
    field("arc_length", &ArcLength::arc_length));

// The list travels under one key, so the payload is an object: {"measurements":…}.
constexpr auto kFreeMeasurementFields = wire::record::fields(field("measurements", &FreeMeasurement::measurements));

constexpr auto kPointMMFields = wire::record::fields(field("x", &PointMM::x), field("y", &PointMM::y));

// Every named measurement: its name and uuid, then its body under the variant's own key.
template <class V, class Body>
constexpr auto measurement_fields(std::string_view body_name, Body V::*body) {
  // V and Body are deduced from the member pointer, so one template serves the four tables below.
  // For LineMeasurement with "line" the table is name, uuid, line.
  return wire::record::fields(field("name", &V::name), field("uuid", &V::uuid), field(body_name, body));
}

using M = Measurement;
constexpr auto kPointMeasurementFields = measurement_fields("point", &M::PointMeasurement::point);
constexpr auto kLineMeasurementFields = measurement_fields("line", &M::LineMeasurement::line);
constexpr auto kLineStraightnessMeasurementFields =
    measurement_fields("line_straightness", &M::LineStraightnessMeasurement::line_straightness);
constexpr auto kArcLengthMeasurementFields = measurement_fields("arc_length", &M::ArcLengthMeasurement::arc_length);

// {"type":"<tag>", then the variant's fields}
template <class V, class Fields>
void write_measurement(wire::JsonWriter& w, std::string_view type, const V& measurement, const Fields& fields) {
  // No braces are written here: serialize_measurement has the object open, so the tag and the
  // members land side by side in it. A point gives {"type":"point","name":…,"uuid":…,"point":…}.
  w.key("type").string(type);
  wire::record::write_members(w, measurement, fields);
}

template <class Fields>
Variant named_measurement_variant(TypeCollection& c, std::string name, const Fields& fields) {
  Variant variant;
  variant.name = std::move(name);
  variant.kind = Variant::Kind::Named;
  // Takes the same table as write_measurement, so the described fields follow the written ones.
  variant.fields = wire::record::describe_fields(c, fields);
  // This rule belongs to the variant; describe adds another to the enumeration itself.
  variant.attributes = camel_case_rule();
  return variant;
}

}  // namespace

void serialize_point(wire::JsonWriter& w, const Point& point) { wire::record::write(w, point, kPointFields); }

void serialize_measurement(wire::JsonWriter& w, const Measurement& measurement) {
  w.begin_object();
  std::visit(
      [&w](const auto& m) {
        using V = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<V, M::None>) {
          // Nothing but the tag: {"type":"none"}.
          w.key("type").string("none");
        } else if constexpr (std::is_same_v<V, M::PointMeasurement>) {
          write_measurement(w, "point", m, kPointMeasurementFields);
        } else if constexpr (std::is_same_v<V, M::LineMeasurement>) {
          write_measurement(w, "line", m, kLineMeasurementFields);
        } else if constexpr (std::is_same_v<V, M::LineStraightnessMeasurement>) {
          write_measurement(w, "lineStraightness", m, kLineStraightnessMeasurementFields);
        } else {
          // The last branch takes whatever is left, so this check makes a new alternative fail to
          // build until it has a branch of its own.
          static_assert(std::is_same_v<V, M::ArcLengthMeasurement>);
          write_measurement(w, "arcLength", m, kArcLengthMeasurementFields);
        }
      },
      measurement.value);
  w.end_object();
}

// Forwards, so that write_json found by type and a direct call of serialize_point give the same
// text.
void write_json(wire::JsonWriter& w, const Point& point) { serialize_point(w, point); }
void write_json(wire::JsonWriter& w, const Line& line) { wire::record::write(w, line, kLineFields); }
void write_json(wire::JsonWriter& w, const LineStraightness& line) {
  wire::record::write(w, line, kLineStraightnessFields);
}
void write_json(wire::JsonWriter& w, const ArcLength& arc) { wire::record::write(w, arc, kArcLengthFields); }
void write_json(wire::JsonWriter& w, const Measurement& measurement) { serialize_measurement(w, measurement); }

void write_json(wire::JsonWriter& w, const FreeMeasurement& list) {
  wire::record::write(w, list, kFreeMeasurementFields);
}

// Writes the inner list with no key around it, so the page gets {"measurements":…} directly. The
// description matches this with wrapper_of.
void write_json(wire::JsonWriter& w, const FreeMeasurementUpdated& payload) { write_json(w, payload.free_measurement); }

void write_json(wire::JsonWriter& w, const PointMM& point) { wire::record::write(w, point, kPointMMFields); }

// Reads with the table used for writing, so both directions share their keys. A failed read comes
// back in the ReadResult.
wire::ReadResult<PointMM> read_json(const wire::Json& value, wire::Tag<PointMM>) {
  return wire::record::read<PointMM>(value, "PointMM", kPointMMFields);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<Point>) {
  return wire::record::describe_record(collection, kMessagesModulePath, "Point", kPointFields);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<Line>) {
  return wire::record::describe_record(collection, kMessagesModulePath, "Line", kLineFields);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<LineStraightness>) {
  return wire::record::describe_record(collection, kMessagesModulePath, "LineStraightness", kLineStraightnessFields);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<ArcLength>) {
  return wire::record::describe_record(collection, kMessagesModulePath, "ArcLength", kArcLengthFields);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<Measurement>) {
  return TypeExpr::named_type(collection.register_type(kMessagesModulePath, "Measurement", [](TypeCollection& c) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    Variant none;
    none.name = "None";
    none.kind = Variant::Kind::Named;  // a record with no fields
    type.variants.push_back(std::move(none));
    // The four variants from here on use the tables their writers use. In camelCase their names
    // give the written tags: LineStraightness becomes lineStraightness.
    type.variants.push_back(named_measurement_variant(c, "Point", kPointMeasurementFields));
    type.variants.push_back(named_measurement_variant(c, "Line", kLineMeasurementFields));
    type.variants.push_back(named_measurement_variant(c, "LineStraightness", kLineStraightnessMeasurementFields));
    type.variants.push_back(named_measurement_variant(c, "ArcLength", kArcLengthMeasurementFields));
    type.attributes = camel_case_rule();
    // Has to stay the key that write_measurement and the None branch put the tag under.
    type.attributes.push_back({AttributeRole::TagKey, "type"});
    return type;
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<FreeMeasurement>) {
  return wire::record::describe_record(collection, kMessagesModulePath, "FreeMeasurement", kFreeMeasurementFields);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<FreeMeasurementUpdated>) {
  return TypeExpr::named_type(
      collection.register_type(kMessagesModulePath, "FreeMeasurementUpdated", [](TypeCollection& c) {
        // Describing FreeMeasurement gives the wrapper its inner type. It is a wrapper and not a
        // record because write_json adds no level around the list.
        return wrapper_of(describe(c, wire::Tag<FreeMeasurement>{}));
      }));
}

}  // namespace tabulon::messages
