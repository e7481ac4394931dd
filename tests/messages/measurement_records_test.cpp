/*
 * Checks how points and measurements are written as JSON, how a PointMM is read, and whether the
 * type descriptions agree with the writers. A measurement is a tagged variant whose data sits
 * under a key named after its kind, and missing or non-finite numbers are written as null. The
 * description tests start from the event payload alone and reach the nested types through it, then
 * compare their keys with those of real written samples. PointMM stands apart: it is read from
 * input and is not part of that payload.
 */
#include "messages/measurement_records.h"
#include "support/description_keys.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using tabulon::testing::described_keys;
using tabulon::testing::written_keys;

using tabulon::messages::ArcLength;
using tabulon::messages::FreeMeasurement;
using tabulon::messages::FreeMeasurementUpdated;
using tabulon::messages::Line;
using tabulon::messages::LineStraightness;
using tabulon::messages::Measurement;
using tabulon::messages::Point;
using tabulon::messages::PointMM;
namespace types = wire::types;

// JSON has no form for NaN or infinity, so the tests expect null wherever these two values are
// written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One fixed id, spliced into the expected strings so that input and expectation cannot drift
// apart.
constexpr const char* kUuid = "01890a5d-ac96-774b-bcce-b302099a8057";

// An absent coordinate and a non-finite one both give null, so the JSON does not tell them apart.
// Finite values use the shortest digits that read back to the same double, as 9.000000000000002
// shows. 0.00001 is still written plainly, while 1.5e-7 and 1e16 get an exponent; negative zero
// keeps its sign.
TEST(PointRecord, WritesCoordinatesAsTheyStandAndNullWhenAbsentOrNotFinite) {
  const std::pair<Point, const char*> cases[] = {
      {{12.5, 3.0}, R"({"x":12.5,"y":3.0})"},
      {{std::nullopt, 0.0}, R"({"x":null,"y":0.0})"},
      {{-0.0, 1e16}, R"({"x":-0.0,"y":1e+16})"},
      {{1.5e-7, 0.00001}, R"({"x":1.5e-7,"y":0.00001})"},
      {{kNaN, -kInf}, R"({"x":null,"y":null})"},
      {{9.000000000000002, -25.4}, R"({"x":9.000000000000002,"y":-25.4})"},
  };
  for (const auto& [point, json] : cases) EXPECT_EQ(wire::to_json(point), json);
}

// Covers the kinds both empty and filled, since a measurement under way is sent with its later
// values still null. The numbers are given, not worked out by the writer, but they fit together.
// From (10,10) to (0,0) the length is the root of 200, 14.142135623730951, and the direction is
// 225 degrees. In the straightness case the middle point (5,0.5) lies 0.5 from the line between
// the other two.
TEST(MeasurementRecord, EachKindHasItsExactForm) {
  const std::pair<Measurement, std::string> cases[] = {
      {{Measurement::None{}}, R"({"type":"none"})"},
      {{Measurement::PointMeasurement{"Point 1", kUuid, std::nullopt}},
       std::string(R"({"type":"point","name":"Point 1","uuid":")") + kUuid + R"(","point":null})"},
      {{Measurement::PointMeasurement{"Point 1", kUuid, Point{12.5, 3.0}}},
       std::string(R"({"type":"point","name":"Point 1","uuid":")") + kUuid +
           R"(","point":{"x":12.5,"y":3.0}})"},
      // A line with its first point captured and no live position.
      {{Measurement::LineMeasurement{"Line 1", kUuid, Line{Point{1.0, 2.0}, std::nullopt, std::nullopt, std::nullopt}}},
       std::string(R"({"type":"line","name":"Line 1","uuid":")") + kUuid +
           R"(","line":{"p1":{"x":1.0,"y":2.0},"p2":null,"length":null,"slope":null}})"},
      {{Measurement::LineMeasurement{"Line 2", kUuid, Line{Point{10.0, 10.0}, Point{0.0, 0.0}, 14.142135623730951, 225.0}}},
       std::string(R"({"type":"line","name":"Line 2","uuid":")") + kUuid +
           R"(","line":{"p1":{"x":10.0,"y":10.0},"p2":{"x":0.0,"y":0.0},"length":14.142135623730951,"slope":225.0}})"},
      {{Measurement::LineStraightnessMeasurement{"S", kUuid, LineStraightness{}}},
       std::string(R"({"type":"lineStraightness","name":"S","uuid":")") + kUuid +
           R"(","lineStraightness":{"points":[],"length":null,"slope":null,"maxDeviation":null}})"},
      {{Measurement::LineStraightnessMeasurement{
           "S", kUuid, LineStraightness{{Point{0.0, 0.0}, Point{5.0, 0.5}, Point{10.0, 0.0}}, 10.0, 0.0, 0.5}}},
       std::string(R"({"type":"lineStraightness","name":"S","uuid":")") + kUuid +
           R"(","lineStraightness":{"points":[{"x":0.0,"y":0.0},{"x":5.0,"y":0.5},{"x":10.0,"y":0.0}],)"
           R"("length":10.0,"slope":0.0,"maxDeviation":0.5}})"},
      // Two points captured, no live position.
      {{Measurement::ArcLengthMeasurement{"A", kUuid, ArcLength{Point{0.0, 0.0}, Point{1.0, 1.0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
       std::string(R"({"type":"arcLength","name":"A","uuid":")") + kUuid +
           R"(","arcLength":{"p1":{"x":0.0,"y":0.0},"p2":{"x":1.0,"y":1.0},"p3":null,"center":null,)"
           R"("radius":null,"theta":null,"arcLength":null}})"},
      // Recorded through three points on one line: the centre and what follows from it are not finite.
      {{Measurement::ArcLengthMeasurement{
           "A", kUuid, ArcLength{Point{0.0, 0.0}, Point{1.0, 0.0}, Point{2.0, 0.0}, Point{kNaN, kInf}, kInf, kNaN, kInf}}},
       std::string(R"({"type":"arcLength","name":"A","uuid":")") + kUuid +
           R"(","arcLength":{"p1":{"x":0.0,"y":0.0},"p2":{"x":1.0,"y":0.0},"p3":{"x":2.0,"y":0.0},)"
           R"("center":{"x":null,"y":null},"radius":null,"theta":null,"arcLength":null}})"},
  };
  // Full comparison, so unset fields must appear as null in their fixed place and may not be
  // dropped.
  for (const auto& [measurement, json] : cases) EXPECT_EQ(wire::to_json(measurement), json);
}

// The name holds quotes, a backslash and a tab; each needs an escape, or the text would end early
// or fail to parse.
TEST(MeasurementRecord, NameIsEscapedLikeEveryJsonString) {
  const Measurement m{Measurement::PointMeasurement{"bore \"A\" \\ 2\t", kUuid, std::nullopt}};
  const std::string json = wire::to_json(m);
  EXPECT_EQ(json, std::string(R"({"type":"point","name":"bore \"A\" \\ 2\t","uuid":")") + kUuid +
                      R"(","point":null})");
  // The parsed name must equal the original, which rules out an escape applied twice.
  EXPECT_EQ(wire::Json::parse(json).at("name"), "bore \"A\" \\ 2\t");
}

TEST(FreeMeasurementRecord, PayloadIsTheBareListInProgressItemFirst) {
  FreeMeasurementUpdated idle;
  // A default Measurement is the None kind, so an idle list holds one "none" entry instead of
  // being empty. The payload's own field name, free_measurement, does not appear in the JSON.
  idle.free_measurement.measurements.push_back(Measurement{});
  EXPECT_EQ(wire::to_json(idle), R"({"measurements":[{"type":"none"}]})");

  FreeMeasurementUpdated busy;
  // P2 is still being taken and has no point yet; P1 is finished and comes after it.
  busy.free_measurement.measurements = {
      Measurement{Measurement::PointMeasurement{"P2", kUuid, std::nullopt}},
      Measurement{Measurement::PointMeasurement{"P1", kUuid, Point{0.0, 0.0}}},
  };
  EXPECT_EQ(wire::to_json(busy), std::string(R"({"measurements":[{"type":"point","name":"P2","uuid":")") +
                                     kUuid + R"(","point":null},{"type":"point","name":"P1","uuid":")" + kUuid +
                                     R"(","point":{"x":0.0,"y":0.0}}]})");
}

// Keys may come in either order, whole numbers are taken as doubles, and an unknown key such as
// "z" is skipped. The array form is positional, x first.
TEST(PointMMRecord, ReadsAnObjectOrAPairOfNumbers) {
  const std::pair<const char*, PointMM> accepted[] = {
      {R"({"y":2.5,"x":1})", {1.0, 2.5}},
      {R"([1, 2.5])", {1.0, 2.5}},
      {R"({"x":1,"y":2,"z":3})", {1.0, 2.0}},
      {R"({"x":-0.0,"y":1e300})", {-0.0, 1e300}},
  };
  for (const auto& [text, point] : accepted) {
    auto read = read_json(wire::Json::parse(text), wire::Tag<PointMM>{});
    // Stops before the result is used, because a refused read holds an error and no point.
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(*read, point) << text;
  }
}

// An array must have exactly two elements, and too short and too long have different texts. With
// both keys missing, x is named because it is the first field. Values are checked as they are met,
// so ["a"] is refused for its string and not for its length of 1.
TEST(PointMMRecord, RefusesWithTheDecoderTexts) {
  const std::pair<const char*, const char*> refused[] = {
      {"[1]", "invalid length 1, expected struct PointMM with 2 elements"},
      {"[]", "invalid length 0, expected struct PointMM with 2 elements"},
      {"[1, 2, 3]", "invalid length 3, expected fewer elements in array"},
      {R"({"x":1})", "missing field `y`"},
      {R"({})", "missing field `x`"},
      {R"("1,2")", "invalid type: string \"1,2\", expected struct PointMM"},
      {"5", "invalid type: integer `5`, expected struct PointMM"},
      {"true", "invalid type: boolean `true`, expected struct PointMM"},
      {R"({"x":"1","y":2})", "invalid type: string \"1\", expected f64"},
      {R"([1, true])", "invalid type: boolean `true`, expected f64"},
      // A coordinate of the wrong type is found before the other one is missed.
      {R"({"y":"2"})", "invalid type: string \"2\", expected f64"},
      {R"(["a"])", "invalid type: string \"a\", expected f64"},
  };
  for (const auto& [text, error] : refused) {
    auto read = read_json(wire::Json::parse(text), wire::Tag<PointMM>{});
    // An accepted read has no error to compare, so the test has to end here in that case.
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), error) << text;
  }
  // null is no number either.
  auto null_coordinate = read_json(wire::Json::parse(R"({"x":null,"y":1})"), wire::Tag<PointMM>{});
  // Reading is stricter than writing a Point: null stands for a missing coordinate there, but a
  // PointMM needs two numbers.
  ASSERT_FALSE(null_coordinate);
  EXPECT_EQ(null_coordinate.error(), wire::invalid_type(wire::Json(nullptr), "f64"));
}

// Each coordinate is written as a double, so -3 comes out as -3.0.
TEST(PointMMRecord, WritesBothCoordinates) {
  EXPECT_EQ(wire::to_json(PointMM{12.5, -3.0}), R"({"x":12.5,"y":-3.0})");
}

// Looks up a type by name within the messages module. It throws when the type has not been
// described, so callers describe first. The result refers into the collection.
const types::NamedType& named(const types::TypeCollection& collection, const char* name) {
  return collection.at(collection.find("tabulon_lib::messages", name).value());
}

// Describing the payload alone must be enough: the records looked up below are found only if the
// description follows nested types.
TEST(MeasurementDescriptions, AgreeWithTheWritersKeys) {
  types::TypeCollection collection;
  describe(collection, wire::Tag<FreeMeasurementUpdated>{});

  // Only the keys of the samples matter. Empty records serve as well as filled ones, because unset
  // values are still written as null.
  const ArcLength arc{Point{}, Point{}, Point{}, Point{}, 1.0, 2.0, 3.0};
  const std::pair<const char*, std::string> records[] = {
      {"Point", wire::to_json(Point{1.0, 2.0})},
      {"Line", wire::to_json(Line{})},
      {"LineStraightness", wire::to_json(LineStraightness{})},
      {"ArcLength", wire::to_json(arc)},
      {"FreeMeasurement", wire::to_json(FreeMeasurement{})},
  };
  for (const auto& [name, json] : records) {
    const types::NamedType& type = named(collection, name);
    EXPECT_EQ(type.shape, types::NamedType::Shape::Record) << name;
    EXPECT_EQ(types::attribute(type.attributes, types::AttributeRole::RenameAllOnWrite), "camelCase") << name;
    EXPECT_EQ(types::attribute(type.attributes, types::AttributeRole::RenameAllOnRead), "camelCase") << name;
    // The described names after camel-casing must equal the written keys, so a field missing on
    // either side is caught.
    EXPECT_EQ(described_keys(type.fields), written_keys(json)) << name;
  }

  // Each variant of Measurement: the tag, then its fields under their camel-cased names.
  const types::NamedType& measurement = named(collection, "Measurement");
  EXPECT_EQ(types::attribute(measurement.attributes, types::AttributeRole::TagKey), "type");
  EXPECT_EQ(types::attribute(measurement.attributes, types::AttributeRole::RenameAllOnWrite), "camelCase");
  // One sample for each kind, in the declaration order of the variants, because the loop below
  // pairs them by index. The size is asserted first so that neither list is overrun.
  const Measurement samples[] = {
      {Measurement::None{}},
      {Measurement::PointMeasurement{"n", kUuid, std::nullopt}},
      {Measurement::LineMeasurement{"n", kUuid, {}}},
      {Measurement::LineStraightnessMeasurement{"n", kUuid, {}}},
      {Measurement::ArcLengthMeasurement{"n", kUuid, {}}},
  };
  ASSERT_EQ(measurement.variants.size(), std::size(samples));
  for (std::size_t i = 0; i < measurement.variants.size(); ++i) {
    const types::Variant& variant = measurement.variants[i];
    // The ordered form keeps the keys as they were written. A sorting parser would put "name"
    // before "type" and spoil the comparison after the dump.
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(wire::to_json(samples[i]));
    // The tag is the camel-cased variant name, for example LineStraightness gives
    // "lineStraightness".
    EXPECT_EQ(written.at("type"), types::camel_case(variant.name));
    // The tag is no field of the variant, so it is put in by hand as the first expected key. For
    // None it is the only one.
    std::vector<std::string> expected{"type"};
    for (const types::Field& field : variant.fields) {
      // Only the variants that carry the rule rename their fields.
      expected.push_back(types::has_attribute(variant.attributes, types::AttributeRole::RenameAllOnWrite)
                             ? types::camel_case(field.name)
                             : field.name);
    }
    EXPECT_EQ(expected, written_keys(written.dump())) << variant.name;
  }
  // None has no fields and so no renaming rule; the loop over the others therefore starts at 1.
  EXPECT_TRUE(measurement.variants[0].attributes.empty());
  EXPECT_TRUE(measurement.variants[0].fields.empty());
  for (std::size_t i = 1; i < measurement.variants.size(); ++i) {
    EXPECT_EQ(types::attribute(measurement.variants[i].attributes, types::AttributeRole::RenameAllOnRead),
              "camelCase");
  }
}

// Checks that the types form one shared graph: a type used in several places has one entry, and
// its users refer to it by id.
TEST(MeasurementDescriptions, WrapperAndSharedReferences) {
  types::TypeCollection collection;
  const types::TypeId payload = describe(collection, wire::Tag<FreeMeasurementUpdated>{}).named;
  describe(collection, wire::Tag<Line>{});  // already known: no second entry

  const types::NamedType& wrapper = collection.at(payload);
  EXPECT_EQ(wrapper.shape, types::NamedType::Shape::Wrapper);
  EXPECT_TRUE(wrapper.attributes.empty());
  ASSERT_EQ(wrapper.fields.size(), 1u);
  // A wrapper's single field has no name, which fits the JSON, where the inner record stands
  // without a key.
  EXPECT_EQ(wrapper.fields[0].name, "");
  EXPECT_EQ(wrapper.fields[0].type.named, collection.find("tabulon_lib::messages", "FreeMeasurement"));

  // Point is described once; every use refers to that one entry.
  const types::TypeId point = collection.find("tabulon_lib::messages", "Point").value();
  const types::Field& p1 = named(collection, "Line").fields.at(0);
  // The kind is asserted first because only then does the first argument mean the type inside the
  // optional; the list below works likewise.
  ASSERT_EQ(p1.type.kind, types::TypeExpr::Kind::Optional);
  EXPECT_EQ(p1.type.args.at(0).named, point);
  const types::Field& points = named(collection, "LineStraightness").fields.at(0);
  ASSERT_EQ(points.type.kind, types::TypeExpr::Kind::List);
  EXPECT_EQ(points.type.args.at(0).named, point);
  // Descriptions keep the declared name; the rule on the record turns it into the "maxDeviation"
  // of the JSON.
  EXPECT_EQ(named(collection, "LineStraightness").fields.at(3).name, "max_deviation");
  EXPECT_EQ(collection.size(), collection.described_count());
  EXPECT_EQ(collection.size(), 7u);  // the payload, the list, Measurement and its four records
  // Nothing in the payload refers to PointMM, so describing the payload must not bring it in.
  EXPECT_FALSE(collection.find("tabulon_lib::messages", "PointMM"));
}

}  // namespace
