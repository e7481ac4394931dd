// The measurement state machine: default names, every capture transition with the records it
// makes, renaming and the reset; and which records are saved.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/measurement_geometry.h"
#include "model/measurement_state_machine.h"
#include "model/millimetres.h"

namespace tabulon::model {
namespace {

using test_units::mm;

// Drives a Model through its measurements: start_measurement opens one in measure_state, and
// capture_point adds points until the kind has enough, then appends a record and returns to
// FreeRoam. The default name is settled at the start from the records that exist by then.
// rename_measurement finds its target by UUID, in progress or recorded, and reset_free_roam drops
// both along with the skew set-up. The last test follows how records, renames, saves and resets
// move the unsaved count.
TEST(MeasurementNames, CountOnlyRecordsOfTheSameKind) {
  Model m;
  // The points (i, i²) do not lie on one line. The finish flag goes to every capture, which works
  // for straightness because the first two captures only add their point. With no captures the
  // measurement stays open, and the next start replaces it.
  const auto record = [&](MeasurementKind kind, int captures, bool finish = false) {
    start_measurement(m, kind, generate_uuid_v7());
    for (int i = 0; i < captures; ++i) capture_point(m, mm(i, i * i), finish);
  };
  const auto name = [&] { return measurement_id(m.measure_state)->name; };
  record(MeasurementKind::Line, 0);
  EXPECT_EQ(name(), "Line");
  record(MeasurementKind::Line, 2);
  record(MeasurementKind::Line, 2);
  record(MeasurementKind::LineStraightness, 3, true);
  // Two finished lines exist by now; the one opened without captures left no record, so the number
  // is 2 and not 3.
  start_measurement(m, MeasurementKind::Line, generate_uuid_v7());
  EXPECT_EQ(name(), "Line (2)");  // the straightness record does not count
  start_measurement(m, MeasurementKind::LineStraightness, generate_uuid_v7());
  EXPECT_EQ(name(), "Line with Straightness (1)");
  start_measurement(m, MeasurementKind::ArcLength, generate_uuid_v7());
  EXPECT_EQ(name(), "Arc Length");
  start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
  EXPECT_EQ(name(), "Point");
  EXPECT_EQ(m.recorded_measurements.size(), 3u);  // abandoned starts record nothing
}

TEST(Capture, EveryTransitionAndItsRecord) {
  Model m;
  const Uuid uuid = generate_uuid_v7();
  // A capture with no measurement open changes neither the state nor the list.
  capture_point(m, mm(1, 1), false);
  EXPECT_EQ(m.measure_state, MeasureState(measure_state::FreeRoam{}));
  EXPECT_TRUE(m.recorded_measurements.empty());

  // The same UUID serves all four measurements in this test, and the list still ends with four
  // records: recording does not look for duplicates.
  start_measurement(m, MeasurementKind::Point, uuid);
  // One capture completes a point, here with the finish flag set; the rename test does the same
  // without it.
  capture_point(m, mm(1, 2), true);
  ASSERT_EQ(m.recorded_measurements.size(), 1u);
  const auto& point = std::get<recorded::Point>(m.recorded_measurements[0]);
  EXPECT_EQ(point.id, (MeasurementId{"Point", uuid}));
  EXPECT_EQ(point.point, mm(1, 2));
  EXPECT_EQ(m.measure_state, MeasureState(measure_state::FreeRoam{}));

  start_measurement(m, MeasurementKind::Line, uuid);
  capture_point(m, mm(10, 0), false);
  EXPECT_TRUE(std::holds_alternative<measure_state::LineFirstPoint>(m.measure_state));
  // The second capture ends the line without the finish flag. Running from (10, 0) back to (0, 0)
  // makes the slope π, which shows that the order of the captures counts.
  capture_point(m, mm(0, 0), false);
  const auto& line = std::get<recorded::Line>(m.recorded_measurements.back());
  EXPECT_NEAR(line.length, 0.010, 1e-12);
  EXPECT_NEAR(line.slope, kPi, 1e-9);

  start_measurement(m, MeasurementKind::LineStraightness, uuid);
  capture_point(m, mm(0, 0), true);   // finishing on the first capture only adds it
  capture_point(m, mm(5, 1), true);   // and on the second
  ASSERT_TRUE(std::holds_alternative<measure_state::LineStraightnessPoints>(m.measure_state));
  EXPECT_EQ(std::get<measure_state::LineStraightnessPoints>(m.measure_state).points.size(), 2u);
  // Beyond two points a straightness line stays open until a capture carries the finish flag, so
  // this one only adds (7, 3).
  capture_point(m, mm(7, 3), false);
  capture_point(m, mm(10, 0), true);  // the finishing capture is the last point
  const auto& straight = std::get<recorded::LineStraightness>(m.recorded_measurements.back());
  EXPECT_EQ(straight.points, (std::vector<ModelPoint>{mm(0, 0), mm(5, 1), mm(7, 3), mm(10, 0)}));
  EXPECT_NEAR(straight.length, 0.010, 1e-12);
  EXPECT_NEAR(straight.slope, 0.0, 1e-9);
  // The line runs from (0, 0) to (10, 0), so (7, 3) sets the deviation at 3 mm, ahead of (5, 1)
  // with 1 mm.
  EXPECT_NEAR(straight.max_deviation, 0.003, 1e-12);

  start_measurement(m, MeasurementKind::ArcLength, uuid);
  capture_point(m, mm(10, 0), false);
  capture_point(m, mm(6, 8), false);
  EXPECT_TRUE(std::holds_alternative<measure_state::ArcLengthTwoPoints>(m.measure_state));
  capture_point(m, mm(0, 10), false);
  const auto& arc = std::get<recorded::ArcLength>(m.recorded_measurements.back());
  EXPECT_NEAR(arc.center.x, 0.0, 1e-12);
  EXPECT_NEAR(arc.radius, 0.010, 1e-12);
  EXPECT_NEAR(arc.theta, kPi / 2, 1e-9);
  // A radius of 10 mm times a sweep of π/2 gives 5π mm, or 0.005π in metres.
  EXPECT_NEAR(arc.arc_length, 0.005 * kPi, 1e-12);
  EXPECT_EQ(m.recorded_measurements.size(), 4u);
  EXPECT_EQ(m.measure_state, MeasureState(measure_state::FreeRoam{}));
}

TEST(Capture, CollinearArcsAreRecordedWithNonFiniteValues) {
  Model m;
  start_measurement(m, MeasurementKind::ArcLength, generate_uuid_v7());
  // All three points have y = 0, so no circle passes through them. The third capture still makes a
  // record, and readers of the list must cope with values that are not finite.
  for (double x : {0.0, 5.0, 10.0}) capture_point(m, mm(x, 0), false);
  const auto& arc = std::get<recorded::ArcLength>(m.recorded_measurements.back());
  EXPECT_FALSE(std::isfinite(arc.radius));
  EXPECT_FALSE(std::isfinite(arc.theta));
}

TEST(Rename, TheMeasurementInProgressFirstThenTheFirstRecordedMatch) {
  Model m;
  start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
  // Read before the capture, which records the point and leaves no measurement open to ask.
  const Uuid recorded_uuid = measurement_id(m.measure_state)->uuid;
  capture_point(m, mm(0, 0), false);
  start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
  const Uuid open_uuid = measurement_id(m.measure_state)->uuid;
  // Version 7 UUIDs begin with a timestamp, so a later one sorts after an earlier one. The two may
  // be made within the same millisecond and must still come out in order.
  EXPECT_LT(recorded_uuid, open_uuid);

  EXPECT_TRUE(rename_measurement(m, to_text(open_uuid), "open"));
  // The UUID text may stand in braces, and an empty name is accepted as it is.
  EXPECT_TRUE(rename_measurement(m, "{" + to_text(recorded_uuid) + "}", ""));
  EXPECT_EQ(measurement_id(m.recorded_measurements[0]).name, "");
  // Text that is no UUID and a valid UUID that nothing carries both return false.
  EXPECT_FALSE(rename_measurement(m, "no such measurement", "x"));
  EXPECT_FALSE(rename_measurement(m, to_text(generate_uuid_v7()), "x"));
  capture_point(m, mm(1, 1), false);
  EXPECT_EQ(measurement_id(m.recorded_measurements[1]).name, "open");  // kept when recorded
}

TEST(ResetFreeRoam, ClearsMeasurementsAndTheSkewSetUp) {
  for (bool skew_on : {true, false}) {
    Model m;
    m.skew_correction_enabled = skew_on;
    m.skew_setup.origin_x = 0.1;
    m.skew_setup.origin_y = 0.1;
    // Any value unlike the default will do: it lets the comparison with SkewSetup{} notice a
    // matrix that was left behind.
    m.skew_setup.matrix[6] = -100.0;
    m.skew_position = PositionPair{0.5, 0.5};
    start_measurement(m, MeasurementKind::Point, generate_uuid_v7());
    capture_point(m, mm(1, 1), false);
    // Leaves a line open next to the recorded point, so the reset has both an open measurement and
    // a record to drop.
    start_measurement(m, MeasurementKind::Line, generate_uuid_v7());
    reset_free_roam(m);
    EXPECT_EQ(m.measure_state, MeasureState(measure_state::FreeRoam{}));
    EXPECT_TRUE(m.recorded_measurements.empty());
    EXPECT_EQ(m.skew_setup, SkewSetup{});
    // The skew position goes only when skew correction is on; with it off, the position outlives
    // the reset.
    EXPECT_EQ(m.skew_position.has_value(), !skew_on);
  }
}

// Which records are saved, as the records themselves count them and publish the count.
TEST(UnsavedRecords, ASaveCoversWhatItWroteAndARenameUndoesIt) {
  Model m;
  RecordedMeasurements& records = m.recorded_measurements;
  // Fetched once and kept to the end: the same object must follow each later change, so a holder
  // has no need to ask for it again.
  const std::shared_ptr<const UnsavedMeasurements> published = records.unsaved_measurements();
  const auto expect_unsaved = [&](std::size_t count, const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(records.unsaved_count(), count);
    EXPECT_EQ(published->count(), count);
  };
  const auto record = [&] {
    const Uuid uuid = generate_uuid_v7();
    start_measurement(m, MeasurementKind::Point, uuid);
    capture_point(m, mm(1, 2), false);
    return uuid;
  };
  expect_unsaved(0, "nothing recorded");
  const Uuid first = record();
  const Uuid second = record();
  expect_unsaved(2, "two recorded");

  // The revision marks what a save covers. Taken after two records, it leaves the third one
  // unsaved even though saved() is called after that one was made.
  const std::uint64_t written = records.revision();  // a file is written with both
  const Uuid third = record();                         // one recorded while it is written
  records.saved(written);
  expect_unsaved(1, "saved with the first two");

  EXPECT_TRUE(rename_measurement(m, to_text(first), "Point"));  // the name it has: no change
  expect_unsaved(1, "renamed to the same name");
  EXPECT_TRUE(rename_measurement(m, to_text(first), "Bore 1"));
  // Unsaved records are counted, not changes: the first record, renamed twice, adds one to the
  // third record, which gives 2.
  EXPECT_TRUE(rename_measurement(m, to_text(first), "Bore 2"));
  expect_unsaved(2, "a saved record renamed, twice");
  EXPECT_TRUE(rename_measurement(m, to_text(third), "Bore 3"));
  expect_unsaved(2, "an unsaved record renamed");

  const std::uint64_t all = records.revision();
  records.saved(all);
  expect_unsaved(0, "all saved");
  records.saved(written);  // an older save that ends late takes nothing back
  expect_unsaved(0, "an older save ending late");

  record();
  // The copy starts with one unsaved record, and renaming the saved second one makes 2. The
  // original still has 1, and so does the count it published.
  Model copy = m;  // a copy counts on its own: the published count stays the original's
  EXPECT_TRUE(rename_measurement(copy, to_text(second), "copied"));
  EXPECT_EQ(copy.recorded_measurements.unsaved_count(), 2u);
  expect_unsaved(1, "the copy renamed");

  reset_free_roam(m);
  expect_unsaved(0, "cleared");
  // Clearing the list does not start the revision again. If it did, an old number such as all
  // could cover records made after the reset.
  EXPECT_GT(records.revision(), all);
  record();
  records.saved(all);  // a save from before the reset does not cover what came after
  expect_unsaved(1, "recorded after the reset");
}

}  // namespace
}  // namespace tabulon::model
