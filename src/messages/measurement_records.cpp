#include "messages/measurement_records.h"

#include <string_view>
#include <type_traits>

namespace tabulon::messages {
namespace {

using namespace wire::types;

constexpr std::string_view kModulePath = "tabulon_lib::messages";

// "key":number|null — a value that is absent or not finite is null.
void number_field(wire::JsonWriter& w, std::string_view key, const std::optional<double>& value) {
  w.key(key);
  write_json(w, value);
}

// "key":{"x":…,"y":…}|null
void point_field(wire::JsonWriter& w, std::string_view key, const std::optional<Point>& point) {
  w.key(key);
  if (point) {
    serialize_point(w, *point);
  } else {
    w.null();
  }
}

void line_body(wire::JsonWriter& w, const Line& line) {
  w.begin_object();
  point_field(w, "p1", line.p1);
  point_field(w, "p2", line.p2);
  number_field(w, "length", line.length);
  number_field(w, "slope", line.slope);
  w.end_object();
}

void line_straightness_body(wire::JsonWriter& w, const LineStraightness& line) {
  w.begin_object();
  w.key("points").begin_array();
  for (const Point& point : line.points) serialize_point(w, point);
  w.end_array();
  number_field(w, "length", line.length);
  number_field(w, "slope", line.slope);
  number_field(w, "maxDeviation", line.max_deviation);
  w.end_object();
}

void arc_length_body(wire::JsonWriter& w, const ArcLength& arc) {
  w.begin_object();
  point_field(w, "p1", arc.p1);
  point_field(w, "p2", arc.p2);
  point_field(w, "p3", arc.p3);
  point_field(w, "center", arc.center);
  number_field(w, "radius", arc.radius);
  number_field(w, "theta", arc.theta);
  number_field(w, "arcLength", arc.arc_length);
  w.end_object();
}

// The tag, the name and the uuid that every named measurement starts with.
void measurement_head(wire::JsonWriter& w, std::string_view type, const std::string& name,
                      const std::string& uuid) {
  w.key("type").string(type);
  w.key("name").string(name);
  w.key("uuid").string(uuid);
}

TypeExpr optional_f64() { return TypeExpr::optional(TypeExpr::of(Primitive::F64)); }


Variant named_measurement_variant(std::string name, TypeExpr body, std::string body_field) {
  Variant variant;
  variant.name = std::move(name);
  variant.kind = Variant::Kind::Named;
  variant.fields = {field("name", TypeExpr::of(Primitive::String)),
                    field("uuid", TypeExpr::of(Primitive::String)),
                    field(std::move(body_field), std::move(body))};
  variant.attributes = camel_case_rule();
  return variant;
}

wire::ReadResult<double> read_coordinate(const wire::StructFields& fields, std::size_t index,
                                         std::string_view key) {
  wire::ReadResult<const wire::Json*> value = fields.get(index, key);
  if (!value) return wire::unexpected(std::move(value).error());
  return wire::read_f64(**value);
}

}  // namespace

void serialize_point(wire::JsonWriter& w, const Point& point) {
  w.begin_object();
  number_field(w, "x", point.x);
  number_field(w, "y", point.y);
  w.end_object();
}

void serialize_measurement(wire::JsonWriter& w, const Measurement& measurement) {
  using M = Measurement;
  w.begin_object();
  std::visit(
      [&w](const auto& m) {
        using V = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<V, M::None>) {
          w.key("type").string("none");
        } else if constexpr (std::is_same_v<V, M::PointMeasurement>) {
          measurement_head(w, "point", m.name, m.uuid);
          point_field(w, "point", m.point);
        } else if constexpr (std::is_same_v<V, M::LineMeasurement>) {
          measurement_head(w, "line", m.name, m.uuid);
          w.key("line");
          line_body(w, m.line);
        } else if constexpr (std::is_same_v<V, M::LineStraightnessMeasurement>) {
          measurement_head(w, "lineStraightness", m.name, m.uuid);
          w.key("lineStraightness");
          line_straightness_body(w, m.line_straightness);
        } else {
          static_assert(std::is_same_v<V, M::ArcLengthMeasurement>);
          measurement_head(w, "arcLength", m.name, m.uuid);
          w.key("arcLength");
          arc_length_body(w, m.arc_length);
        }
      },
      measurement.value);
  w.end_object();
}

void write_json(wire::JsonWriter& w, const Point& point) { serialize_point(w, point); }
void write_json(wire::JsonWriter& w, const Line& line) { line_body(w, line); }
void write_json(wire::JsonWriter& w, const LineStraightness& line) { line_straightness_body(w, line); }
void write_json(wire::JsonWriter& w, const ArcLength& arc) { arc_length_body(w, arc); }
void write_json(wire::JsonWriter& w, const Measurement& measurement) { serialize_measurement(w, measurement); }

void write_json(wire::JsonWriter& w, const FreeMeasurement& list) {
  w.begin_object();
  w.key("measurements").begin_array();
  for (const Measurement& measurement : list.measurements) serialize_measurement(w, measurement);
  w.end_array();
  w.end_object();
}

void write_json(wire::JsonWriter& w, const FreeMeasurementUpdated& payload) { write_json(w, payload.free_measurement); }

void write_json(wire::JsonWriter& w, const PointMM& point) {
  w.begin_object();
  w.key("x").f64(point.x);
  w.key("y").f64(point.y);
  w.end_object();
}

wire::ReadResult<PointMM> read_json(const wire::Json& value, wire::Tag<PointMM>) {
  wire::ReadResult<wire::StructFields> opened = wire::StructFields::open(value, "PointMM", 2);
  if (!opened) return wire::unexpected(std::move(opened).error());
  const wire::StructFields& fields = *opened;
  // Like the decoder: a coordinate present with the wrong type is reported before a missing one.
  const bool has_x = fields.find(0, "x") != nullptr;
  const bool has_y = fields.find(1, "y") != nullptr;
  wire::ReadResult<double> x = has_x ? read_coordinate(fields, 0, "x") : wire::ReadResult<double>(0.0);
  if (!x) return wire::unexpected(std::move(x).error());
  wire::ReadResult<double> y = has_y ? read_coordinate(fields, 1, "y") : wire::ReadResult<double>(0.0);
  if (!y) return wire::unexpected(std::move(y).error());
  if (!has_x) return wire::unexpected(fields.get(0, "x").error());
  if (!has_y) return wire::unexpected(fields.get(1, "y").error());
  if (auto done = fields.finish(); !done) return wire::unexpected(std::move(done).error());
  return PointMM{*x, *y};
}

TypeExpr describe(TypeCollection& collection, wire::Tag<Point>) {
  return TypeExpr::named_type(collection.register_type(kModulePath, "Point", [](TypeCollection&) {
    return camel_case_record({field("x", optional_f64()), field("y", optional_f64())});
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<Line>) {
  return TypeExpr::named_type(collection.register_type(kModulePath, "Line", [](TypeCollection& c) {
    const TypeExpr point = TypeExpr::optional(describe(c, wire::Tag<Point>{}));
    return camel_case_record({field("p1", point), field("p2", point), field("length", optional_f64()),
                   field("slope", optional_f64())});
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<LineStraightness>) {
  return TypeExpr::named_type(collection.register_type(kModulePath, "LineStraightness", [](TypeCollection& c) {
    return camel_case_record({field("points", TypeExpr::list(describe(c, wire::Tag<Point>{}))),
                   field("length", optional_f64()), field("slope", optional_f64()),
                   field("max_deviation", optional_f64())});
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<ArcLength>) {
  return TypeExpr::named_type(collection.register_type(kModulePath, "ArcLength", [](TypeCollection& c) {
    const TypeExpr point = TypeExpr::optional(describe(c, wire::Tag<Point>{}));
    return camel_case_record({field("p1", point), field("p2", point), field("p3", point), field("center", point),
                   field("radius", optional_f64()), field("theta", optional_f64()),
                   field("arc_length", optional_f64())});
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<Measurement>) {
  return TypeExpr::named_type(collection.register_type(kModulePath, "Measurement", [](TypeCollection& c) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    Variant none;
    none.name = "None";
    none.kind = Variant::Kind::Named;  // a record with no fields
    type.variants.push_back(std::move(none));
    type.variants.push_back(named_measurement_variant(
        "Point", TypeExpr::optional(describe(c, wire::Tag<Point>{})), "point"));
    type.variants.push_back(named_measurement_variant("Line", describe(c, wire::Tag<Line>{}), "line"));
    type.variants.push_back(named_measurement_variant(
        "LineStraightness", describe(c, wire::Tag<LineStraightness>{}), "line_straightness"));
    type.variants.push_back(
        named_measurement_variant("ArcLength", describe(c, wire::Tag<ArcLength>{}), "arc_length"));
    type.attributes = camel_case_rule();
    type.attributes.push_back({AttributeRole::TagKey, "type"});
    return type;
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<FreeMeasurement>) {
  return TypeExpr::named_type(collection.register_type(kModulePath, "FreeMeasurement", [](TypeCollection& c) {
    return camel_case_record({field("measurements", TypeExpr::list(describe(c, wire::Tag<Measurement>{})))});
  }));
}

TypeExpr describe(TypeCollection& collection, wire::Tag<FreeMeasurementUpdated>) {
  return TypeExpr::named_type(
      collection.register_type(kModulePath, "FreeMeasurementUpdated", [](TypeCollection& c) {
        return wrapper_of(describe(c, wire::Tag<FreeMeasurement>{}));
      }));
}

}  // namespace tabulon::messages
