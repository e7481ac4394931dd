// The free-measurement list: the measurement in progress drawn with the live point, then the
// recorded measurements, in millimetres and degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "model/measurement_state_machine.h"
#include "model/millimetres.h"
#include "model/model_events.h"
#include "model/skew/skew_transform.h"
#include "support/model_events_fixture.h"
#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

using test_units::mm;
using testing::ModelEventsFixture;
using wire::Json;

// Fixed rather than generated, so the item's uuid can be compared with a literal text. The result
// of parse_uuid is dereferenced unchecked, so the literal must stay a well-formed UUID.
const Uuid kUuid = *parse_uuid("018f2b6e-7a1c-7def-8123-456789abcdef");
const MeasurementId kId{"M", kUuid};

// The live point: linear pair in millimetres, nonlinear correction off.
void stand_at(Model& m, double x, double y) {
  // A new Model has the correction on, and then the linear pair is not used as a substitute: the
  // point comes out null. Without this line the position set below would not show in the list.
  m.nonlinear_correction_enabled = false;
  // The model keeps metres while the list gives millimetres: x = 1.5 is stored as 0.0015 and read
  // back as 1.5.
  m.linear_positions = {x * 0.001, y * 0.001};
}

// Item 0 of the list as the page receives it.
Json item0(const Model& m) {
  // A fixture of its own for each call, so last() can only find the event emitted here.
  ModelEventsFixture f;
  EXPECT_TRUE(emit_free_measurement(m, f.app));
  return f.last("free-measurement-updated")["measurements"][0];
}

// Walks `expected` and compares `actual` at the same place, calling itself for nested objects and
// arrays. It returns void because the ASSERT macros need that; a failed one leaves only the
// current level, and the levels above go on with their next member.
void expect_near(const Json& actual, const Json& expected) {
  if (expected.is_number()) {
    ASSERT_TRUE(actual.is_number()) << actual.dump() << " vs " << expected.dump();
    // An absolute tolerance, since the conversion from metres and the trigonometry leave rounding
    // errors in the last digits.
    EXPECT_NEAR(actual.get<double>(), expected.get<double>(), 1e-9);
  } else if (expected.is_object() || expected.is_array()) {
    // Equal sizes make a surplus key or point in `actual` fail, which the loop over `expected`
    // alone would not notice.
    ASSERT_EQ(actual.size(), expected.size()) << actual.dump() << " vs " << expected.dump();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      // Object members are matched by key, so their order does not matter; array elements are
      // matched by index, so the order of points does.
      expect_near(expected.is_object() ? actual[it.key()] : actual[std::distance(expected.begin(), it)], *it);
    }
  } else {
    // Strings, booleans and null must match exactly. An expected null therefore fails on any
    // number, 0 included.
    EXPECT_EQ(actual, expected);
  }
}

// Each row arranges a model by hand instead of going through the capture calls, so one state and
// one position can be tested in isolation. The live point fills the next open place of the
// measurement, and derived values stay null until there are enough points for them.
TEST(FreeMeasurement, TheMeasurementInProgressWithTheLivePoint) {
  struct Case {
    const char* what;
    std::function<void(Model&)> arrange;
    const char* body;  // the item's kind object, or the whole item for "none"
  };
  for (const Case& c : std::vector<Case>{
           {"idle", [](Model&) {}, R"({"type":"none"})"},
           {"point, live", [](Model& m) { stand_at(m, 1.5, -2); m.measure_state = measure_state::Point{kId}; },
            R"({"x":1.5,"y":-2.0})"},
           {"point, no position", [](Model& m) { m.measure_state = measure_state::Point{kId}; }, "null"},
           {"point, nonlinear on without its pair: no fallback",
            [](Model& m) { m.linear_positions = {0.001, 0.001}; m.measure_state = measure_state::Point{kId}; },
            "null"},
           {"line, live", [](Model& m) { stand_at(m, 3, 4); m.measure_state = measure_state::Line{kId}; },
            R"({"p1":{"x":3.0,"y":4.0},"p2":null,"length":null,"slope":null})"},
           {"line with p1, standing on p1", [](Model& m) { stand_at(m, 3, 4);
                                                        // With both ends at (3, 4) the length is 0 and the
                                                        // slope is pinned at 180, not at 0 or null.
                                                        m.measure_state = measure_state::LineFirstPoint{kId, mm(3, 4)}; },
            R"({"p1":{"x":3.0,"y":4.0},"p2":{"x":3.0,"y":4.0},"length":0.0,"slope":180.0})"},
           {"line with p1, live", [](Model& m) { stand_at(m, 0, 10);
                                               m.measure_state = measure_state::LineFirstPoint{kId, mm(0, 0)}; },
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":0.0,"y":10.0},"length":10.0,"slope":90.0})"},
           {"line with p1, no position", [](Model& m) { m.measure_state = measure_state::LineFirstPoint{kId, mm(1, 2)}; },
            R"({"p1":{"x":1.0,"y":2.0},"p2":null,"length":null,"slope":null})"},
           {"straightness, live", [](Model& m) { stand_at(m, 1, 1);
                                               // The live point alone makes a list of one, which is
                                               // too few for a length, slope or deviation.
                                               m.measure_state = measure_state::LineStraightness{kId}; },
            R"({"points":[{"x":1.0,"y":1.0}],"length":null,"slope":null,"maxDeviation":null})"},
           {"straightness, no position", [](Model& m) { m.measure_state = measure_state::LineStraightness{kId}; },
            R"({"points":[],"length":null,"slope":null,"maxDeviation":null})"},
           {"straightness, one stored point", [](Model& m) { stand_at(m, 10, 0);
                                                           // The live point is appended to the stored one, and
                                                           // the line runs from the first point to it: (0, 0)
                                                           // to (10, 0) gives length 10 and slope 0.
                                                           m.measure_state = measure_state::LineStraightnessPoints{kId, {mm(0, 0)}}; },
            R"({"points":[{"x":0.0,"y":0.0},{"x":10.0,"y":0.0}],"length":10.0,"slope":0.0,"maxDeviation":0.0})"},
           {"straightness, the last stored point counts",
            [](Model& m) { stand_at(m, 20, 0);
                           // The reference line runs from (0, 0) to the live point (20, 0), so a
                           // point's deviation is its distance from y = 0: 1 for (5, 1) and 2 for
                           // (10, -2). Leaving out the last stored point would give 1 instead of
                           // 2.
                           m.measure_state = measure_state::LineStraightnessPoints{kId, {mm(0, 0), mm(5, 1), mm(10, -2)}}; },
            R"({"points":[{"x":0.0,"y":0.0},{"x":5.0,"y":1.0},{"x":10.0,"y":-2.0},{"x":20.0,"y":0.0}],
                "length":20.0,"slope":0.0,"maxDeviation":2.0})"},
           {"straightness, standing on the first point: 0, not NaN",
            [](Model& m) { stand_at(m, 0, 0);
                           // The reference line has no length here, so it has no direction to
                           // measure a distance from, and dividing by its length would give NaN.
                           // The deviation is expected to be 0 although (5, 1) lies off the point.
                           m.measure_state = measure_state::LineStraightnessPoints{kId, {mm(0, 0), mm(5, 1)}}; },
            R"({"points":[{"x":0.0,"y":0.0},{"x":5.0,"y":1.0},{"x":0.0,"y":0.0}],
                "length":0.0,"slope":180.0,"maxDeviation":0.0})"},
           {"straightness, stored points, no position",
            [](Model& m) { m.measure_state = measure_state::LineStraightnessPoints{kId, {mm(0, 0), mm(5, 1)}}; },
            R"({"points":[{"x":0.0,"y":0.0},{"x":5.0,"y":1.0}],"length":null,"slope":null,"maxDeviation":null})"},
           {"arc, live", [](Model& m) { stand_at(m, 1, 2); m.measure_state = measure_state::ArcLength{kId}; },
            R"({"p1":{"x":1.0,"y":2.0},"p2":null,"p3":null,"center":null,"radius":null,"theta":null,"arcLength":null})"},
           {"arc with p1, live", [](Model& m) { stand_at(m, 1, 2);
                                              // Two points do not fix a circle, so p3 and the
                                              // values derived from the circle stay null.
                                              m.measure_state = measure_state::ArcLengthFirstPoint{kId, mm(0, 0)}; },
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":1.0,"y":2.0},"p3":null,"center":null,"radius":null,"theta":null,
                "arcLength":null})"},
           {"arc with two points, half circle",
            [](Model& m) { stand_at(m, 20, 0);
                           // The three points lie on the circle about (10, 0) with radius 10. From
                           // (0, 0) over the top to (20, 0) is 180 degrees, so the arc is 10 times
                           // pi, 31.4159.
                           m.measure_state = measure_state::ArcLengthTwoPoints{kId, mm(0, 0), mm(10, 10)}; },
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":10.0,"y":10.0},"p3":{"x":20.0,"y":0.0},"center":{"x":10.0,"y":0.0},
                "radius":10.0,"theta":180.0,"arcLength":31.41592653589793})"},
           {"arc with two points, the live point beyond half a circle",
            [](Model& m) { stand_at(m, 0, 10);
                           // The right angle at (0, 0) makes the other two points the ends of a
                           // diameter: centre (5, 5), radius the root of 50. The arc has to pass
                           // through p2, 90 degrees to (10, 0) and 180 more to (0, 10), so theta
                           // is 270 and not the 90 of the short way round.
                           m.measure_state = measure_state::ArcLengthTwoPoints{kId, mm(0, 0), mm(10, 0)}; },
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":10.0,"y":0.0},"p3":{"x":0.0,"y":10.0},"center":{"x":5.0,"y":5.0},
                "radius":7.0710678118654755,"theta":270.0,"arcLength":33.32162203618775})"},
           {"arc with two points, collinear live point: null",
            [](Model& m) { stand_at(m, 20, 0);
                           // No circle passes through three points on y = 0. The centre is still
                           // an object, with null coordinates, unlike the plain null of an arc
                           // that lacks a point.
                           m.measure_state = measure_state::ArcLengthTwoPoints{kId, mm(0, 0), mm(10, 0)}; },
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":10.0,"y":0.0},"p3":{"x":20.0,"y":0.0},
                "center":{"x":null,"y":null},"radius":null,"theta":null,"arcLength":null})"},
           {"skew applies with skew correction off",
            [](Model& m) { stand_at(m, 150, 80); m.skew_correction_enabled = false;
                           // The origin is in metres too: (100, 50) mm taken from the live point
                           // (150, 80) leaves (50, 30).
                           m.skew_setup.origin_x = 0.1; m.skew_setup.origin_y = 0.05;
                           m.skew_setup.matrix = skew_matrix(m.skew_setup);
                           m.measure_state = measure_state::Point{kId}; },
            R"({"x":50.0,"y":30.0})"},
       }) {
    // The checks below are shared by the rows, so a failure needs the row's name to be traced.
    SCOPED_TRACE(c.what);
    // A new model for each row: the "no position" rows rely on it starting without a position, and
    // the "no fallback" row on its nonlinear correction being on.
    Model m;
    c.arrange(m);
    const Json item = item0(m);
    const Json body = Json::parse(c.body);
    // Only the idle row's body has a "type"; that item has no name or uuid to check, so it is
    // compared whole. A "null" body is no object and goes on to the checks below.
    if (body.is_object() && body.contains("type")) {
      EXPECT_EQ(item, body);
      continue;
    }
    EXPECT_EQ(item["name"], "M");
    EXPECT_EQ(item["uuid"], "018f2b6e-7a1c-7def-8123-456789abcdef");
    const std::string type = item["type"];
    // The measured values sit in a field named for the kind, so the item's own type selects what
    // to compare with the row's body.
    const char* field = type == "point" ? "point" : type == "line" ? "line"
                      : type == "lineStraightness" ? "lineStraightness" : "arcLength";
    expect_near(item[field], body);
  }
}

// Goes through the real start and capture calls, so it also covers the default names and when a
// measurement counts as finished.
TEST(FreeMeasurement, RecordedMeasurementsFollowInRecordingOrder) {
  Model m;
  stand_at(m, 0, 0);
  for (int k = 0; k < 3; ++k) {
    start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
    m.linear_positions = {k * 0.001, 0.0};
    // One capture finishes a point, so the next round can start another. The third is taken at
    // 0.002 m and is expected as x = 2.0 in the list.
    capture_point(m, {k * 0.001, 0.0}, false);
  }
  start_measurement(m, MeasurementKind::Line, generate_uuid_v7());
  capture_point(m, mm(0, 0), false);
  // The second point completes the line, though the last argument is false.
  capture_point(m, mm(10, 10), false);

  ModelEventsFixture f;
  ASSERT_TRUE(emit_free_measurement(m, f.app));
  const Json list = f.last("free-measurement-updated")["measurements"];
  // Item 0 is there even with nothing in progress: 1 + 3 points + 1 line = 5.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], Json::parse(R"({"type":"none"})"));
  EXPECT_EQ(list[1]["name"], "Point");
  // Repeated default names are numbered from the second one on, starting at (1).
  EXPECT_EQ(list[2]["name"], "Point (1)");
  EXPECT_EQ(list[3]["name"], "Point (2)");
  expect_near(list[3]["point"], Json::parse(R"({"x":2.0,"y":0.0})"));
  EXPECT_EQ(list[4]["type"], "line");
  expect_near(list[4]["line"], Json::parse(R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":10.0,"y":10.0},
                                                "length":14.142135623730951,"slope":45.0})"));
}

// The list as it is written fresh from the model, for comparison with the text kept between lines.
std::string written_afresh(const Model& m) {
  // Builds and writes the whole list without going through free_measurement_json, so text kept
  // from an earlier call cannot hide a mistake.
  wire::JsonWriter w;
  messages::write_json(w, build_free_measurement(m));
  return std::move(w).text();
}

// Runs one model through a chain of changes and compares the kept text with a fresh one after
// each. The order matters: every check leaves text behind that the next change has to bring up to
// date.
TEST(FreeMeasurement, TheRecordsWrittenOnceGiveTheTextWrittenAfresh) {
  Model m;
  stand_at(m, 1, 2);
  const auto check = [&m](const char* after) {
    SCOPED_TRACE(after);
    // The star compares the texts themselves; whether the same object is handed out is tested
    // separately below.
    EXPECT_EQ(*free_measurement_json(m), written_afresh(m));
  };
  check("nothing recorded");
  std::vector<Uuid> ids;
  const auto record = [&](MeasurementKind kind, std::vector<ModelPoint> points) {
    ids.push_back(generate_uuid_v7());
    start_measurement(m, kind, ids.back());
    // The last argument is true only for the final point. Straightness takes as many points as it
    // is given, so a count cannot end it as it ends a point or a line.
    for (std::size_t i = 0; i < points.size(); ++i) capture_point(m, points[i], i + 1 == points.size());
  };
  record(MeasurementKind::Point, {mm(1, 2)});
  record(MeasurementKind::Line, {mm(0, 0), mm(3, 4)});
  record(MeasurementKind::LineStraightness, {mm(0, 0), mm(5, 1), mm(10, -2)});
  record(MeasurementKind::ArcLength, {mm(0, 0), mm(10, 10), mm(20, 0)});
  record(MeasurementKind::ArcLength, {mm(0, 0), mm(10, 0), mm(20, 0)});  // collinear: null values
  check("one of each kind");
  // Left unfinished on purpose: item 0 now has content, and the renames below happen while it is
  // in progress.
  start_measurement(m, MeasurementKind::Line, generate_uuid_v7());
  capture_point(m, mm(7, 7), false);
  check("a line in progress");

  // Renames change one item's text, longer or shorter, first, middle or last.
  ASSERT_TRUE(rename_measurement(m, to_text(ids.front()), "a much longer name \"quoted\" \u00e9"));
  // The quotes and the accented letter make the written name differ from the plain one, as quotes
  // must be escaped in JSON.
  check("the first renamed");
  ASSERT_TRUE(rename_measurement(m, to_text(ids[2]), ""));
  check("a middle one renamed to nothing");
  ASSERT_TRUE(rename_measurement(m, to_text(ids.back()), "Bore"));
  check("the last renamed");
  // This item follows the first one, whose text has grown since, so its place in the list's text
  // has moved.
  ASSERT_TRUE(rename_measurement(m, to_text(ids[1]), "L"));
  check("the second renamed after the others");

  reset_free_roam(m);
  check("cleared");
  // A single record after the clear: text left over from the five old ones would show here.
  record(MeasurementKind::Point, {mm(9, 9)});
  check("recorded after the clear");
}

TEST(FreeMeasurement, AnUnchangedListIsHandedOutAgainNotWrittenAgain) {
  Model m;
  stand_at(m, 1, 2);
  start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
  capture_point(m, mm(1, 2), false);
  const auto idle = free_measurement_json(m);
  stand_at(m, 5, 5);  // in free roam the position is not part of the list
  // Without the star this compares the handles, so an equal text written a second time would fail.
  EXPECT_EQ(free_measurement_json(m), idle);

  start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
  const auto here = free_measurement_json(m);
  EXPECT_NE(*here, *idle);
  // The same holds with a measurement in progress, as long as the live point stays where it is.
  EXPECT_EQ(free_measurement_json(m), here);
  stand_at(m, 6, 5);  // the live point moved: a new text
  const auto moved = free_measurement_json(m);
  EXPECT_NE(*moved, *here);
  EXPECT_EQ(*moved, written_afresh(m));
  // Finishing the point changes both parts of the list: item 0 returns to "none" and a second
  // record is added.
  capture_point(m, mm(6, 5), false);
  EXPECT_EQ(*free_measurement_json(m), written_afresh(m));
}

// A new position writes item 0 alone: every list shares the recorded items' text as one piece until
// the records change, so a line costs the same whatever the number of records.
TEST(FreeMeasurement, ListsShareTheRecordsTextUntilTheRecordsChange) {
  Model m;
  stand_at(m, 1, 2);
  for (int k = 0; k < 3; ++k) {
    start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
    capture_point(m, mm(k, 0), false);
  }
  // Something has to be in progress, or moving the live point would not change the list at all.
  start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
  // The list's text comes in three pieces, the middle one holding the recorded items. A wrong
  // count is reported and gives null instead of an index out of range; ASSERT cannot be used in a
  // lambda that returns a value.
  const auto records_of = [](const SharedJson& list) {
    EXPECT_EQ(list->pieces().size(), 3u);
    return list->pieces().size() == 3 ? list->pieces()[1] : nullptr;
  };
  const auto first = free_measurement_json(m);
  stand_at(m, 3, 4);
  const auto moved = free_measurement_json(m);
  EXPECT_NE(*moved, *first);
  EXPECT_EQ(records_of(moved), records_of(first));  // the same text, not a copy
  EXPECT_EQ(*moved, written_afresh(m));

  capture_point(m, mm(3, 4), false);
  const auto recorded = free_measurement_json(m);
  // The capture has added a fourth record, so the piece must be a new one; `first` still holds the
  // old one for the comparison.
  EXPECT_NE(records_of(recorded), records_of(first));
  EXPECT_EQ(*recorded, written_afresh(m));
  // Record 0 is one of the points from the loop above; std::get would throw for another kind. The
  // rename changes a record without changing their number.
  ASSERT_TRUE(rename_measurement(m, to_text(std::get<recorded::Point>(m.recorded_measurements[0]).id.uuid), "Bore"));
  // Nothing is in progress any more, so this move does not show in the list and only the rename
  // can make the text differ.
  stand_at(m, 5, 5);
  EXPECT_EQ(*free_measurement_json(m), written_afresh(m));
}

}  // namespace
}  // namespace tabulon::model
