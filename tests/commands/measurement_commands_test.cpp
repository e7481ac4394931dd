// The measurement commands and the skew commands: their effects on the model, their errors and the
// events each sends, in order, with the first failing emit ending the sequence.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/command_texts.h"
#include "commands/measurement_commands.h"
#include "commands/skew_commands.h"
#include "commands/state_commands.h"
#include "model/skew/skew_transform.h"
#include "support/model_events_fixture.h"

namespace tabulon::commands {
namespace {

using tabulon::commands::testing::error_text;
using tabulon::commands::testing::kIncomplete;

using tabulon::testing::ModelEventsFixture;
using Events = std::vector<std::string>;


// The context points straight at the fixture's model, so no lock or managed state is involved and
// the tests can arrange and read the model directly. The window is declared before the context
// that is built from it.
struct MeasurementHarness : ModelEventsFixture {
  using ModelEventsFixture::ModelEventsFixture;
  CallingWindow window{"main"};
  CommandContext context{"test", app, window, &model};

  // The linear pair in millimetres, with nonlinear correction off.
  void stand_at(double x, double y) {
    // Turning nonlinear correction off makes the linear pair the position the commands use; left
    // on, they would wait for a nonlinear pair. Millimetres become the metres of the model, 150 to
    // 0.150.
    model.nonlinear_correction_enabled = false;
    model.linear_positions = {x * 0.001, y * 0.001};
  }
  // Taken from the latest event. Entry 0 is the measurement in progress, or one of type "none" in
  // free roam; recorded measurements follow it.
  wire::Json list() const { return last("free-measurement-updated")["measurements"]; }
};


TEST(StartCommands, NameAndIdentifyTheNewMeasurementAndSendTheList) {
  MeasurementHarness h;
  ASSERT_TRUE(start_measure_point(h.context));
  const std::string first = h.list()[0]["uuid"];
  ASSERT_TRUE(start_measure_point(h.context));
  const std::string second = h.list()[0]["uuid"];
  EXPECT_EQ(h.list()[0]["name"], "Point");
  EXPECT_LT(first, second);  // the hyphenated lower-case text sorts as the identifier does
  // 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(second.size(), 36u);
  EXPECT_EQ(h.events(), (Events{"free-measurement-updated", "free-measurement-updated"}));

  // Starting another kind replaces the measurement in progress, so entry 0 shows the new one each
  // time.
  ASSERT_TRUE(start_measure_line(h.context));
  EXPECT_EQ(h.list()[0]["type"], "line");
  ASSERT_TRUE(start_measure_line_straightness(h.context));
  EXPECT_EQ(h.list()[0]["name"], "Line with Straightness");
  ASSERT_TRUE(start_measure_arc_length(h.context));
  EXPECT_EQ(h.list()[0]["name"], "Arc Length");
}

TEST(StartCommands, AFailedEmitKeepsTheNewState) {
  // The argument names the event whose delivery fails. The measurement is started before its event
  // is sent, so the error reaches the caller while the new state remains.
  MeasurementHarness h("free-measurement-updated");
  const auto result = start_measure_line(h.context);
  EXPECT_NE(error_text(result).find("framework error: Delivery(page gone)"), std::string::npos) << error_text(result);
  EXPECT_TRUE(std::holds_alternative<model::measure_state::Line>(h.model.measure_state));
}

TEST(AddPoint, NeedsAPositionBeforeLookingAtTheState) {
  // Nonlinear correction is on unless a case turns it off. The second case shows that a complete
  // linear pair does not stand in for the missing nonlinear one; in the third the pair has x but
  // no y.
  for (const auto& arrange : std::vector<std::function<void(MeasurementHarness&)>>{
           [](MeasurementHarness&) {},  // nonlinear on, nothing at all
           [](MeasurementHarness& h) { h.model.linear_positions = {0.001, 0.002}; },  // no fallback to the linear pair
           [](MeasurementHarness& h) { h.model.nonlinear_correction_enabled = false; h.model.linear_positions[0] = 0.001; },
       }) {
    MeasurementHarness h;
    arrange(h);
    // Refused in free roam and again with a point started. The same error in both states shows
    // that the position is checked first.
    EXPECT_EQ(error_text(add_point(h.context, false)), kIncomplete);
    ASSERT_TRUE(start_measure_point(h.context));
    EXPECT_EQ(error_text(add_point(h.context, false)), kIncomplete);
    EXPECT_TRUE(h.model.recorded_measurements.empty());
    EXPECT_EQ(h.events(), Events{"free-measurement-updated"});  // only the start's
  }
}

TEST(AddPoint, CapturesInTheSkewFrameAndRecordsFinishedMeasurements) {
  MeasurementHarness h;
  h.stand_at(150, 80);
  ASSERT_TRUE(add_point(h.context, false));  // free roam: nothing recorded, the list still goes out
  EXPECT_EQ(h.events(), Events{"free-measurement-updated"});
  // A skew origin taken earlier moves the capture even with skew correction off.
  h.model.skew_correction_enabled = false;
  h.model.skew_setup.origin_x = 0.100;
  h.model.skew_setup.origin_y = 0.050;
  // The origin is set directly in the model here, so the matrix derived from it has to be
  // recomputed by hand.
  h.model.skew_setup.matrix = model::skew_matrix(h.model.skew_setup);
  ASSERT_TRUE(start_measure_point(h.context));
  ASSERT_TRUE(add_point(h.context, false));
  ASSERT_EQ(h.list().size(), 2u);
  EXPECT_EQ(h.list()[0]["type"], "none");
  // 150 - 100 = 50 and 80 - 50 = 30: the captured point is measured from the skew origin. Entry 0
  // is "none" because the finished point returned the state to free roam.
  EXPECT_NEAR(h.list()[1]["point"]["x"].get<double>(), 50.0, 1e-9);
  EXPECT_NEAR(h.list()[1]["point"]["y"].get<double>(), 30.0, 1e-9);
}

TEST(AddPoint, InXOnlyOperationWorksOnPointsWithYZero) {
  MeasurementHarness h;
  h.model.nonlinear_correction_enabled = false;
  h.model.x_only_operation_enabled = true;
  h.model.linear_positions = {0.0, 0.0};
  ASSERT_TRUE(start_measure_line_straightness(h.context));
  // Three points at 0, 5 and 10 mm along x. They end in a single recorded measurement.
  for (double x : {0.0, 0.005, 0.010}) {
    h.model.linear_positions[0] = x;
    ASSERT_TRUE(add_point(h.context, true));
  }
  ASSERT_EQ(h.model.recorded_measurements.size(), 1u);
  // With y at zero for all three, the points lie exactly on a line, so the deviation can be
  // compared without a tolerance.
  EXPECT_EQ(h.list()[1]["lineStraightness"]["maxDeviation"], 0.0);
}

TEST(RenameMeasurement, FindsInProgressAndRecordedInEveryTextForm) {
  MeasurementHarness h;
  h.stand_at(1, 1);
  ASSERT_TRUE(start_measure_point(h.context));
  std::string recorded = h.list()[0]["uuid"];
  ASSERT_TRUE(add_point(h.context, false));
  ASSERT_TRUE(start_measure_line(h.context));
  std::string open = h.list()[0]["uuid"];

  // The cast to unsigned char is required because toupper is undefined for negative values.
  for (char& c : recorded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An upper-case identifier with the URN prefix finds a recorded measurement; below, one in
  // braces finds the measurement in progress. An empty name is accepted.
  ASSERT_TRUE(rename_measurement(h.context, "urn:uuid:" + recorded, "Bore"));
  EXPECT_EQ(h.list()[1]["name"], "Bore");
  ASSERT_TRUE(rename_measurement(h.context, "{" + open + "}", ""));
  EXPECT_EQ(h.list()[0]["name"], "");

  const std::size_t sent = h.events().size();
  // The first text is no identifier at all and the second is well formed but unknown. Both give
  // the same error and send nothing.
  for (const char* missing : {"not a uuid", "018f2b6e-7a1c-7def-8123-456789abcdef"}) {
    EXPECT_EQ(error_text(rename_measurement(h.context, missing, "x")),
              "Invalid argument provided to command: specified measurement could not be found");
  }
  EXPECT_EQ(h.events().size(), sent);
}

TEST(ResetFreeRoam, SendsListThenSkewStateThenPosition) {
  for (bool skew_on : {true, false}) {
    MeasurementHarness h;
    h.model.skew_correction_enabled = skew_on;
    h.model.skew_setup.origin_x = 0.1;
    h.model.skew_setup.origin_y = 0.1;
    // An old pair that the reset may or may not replace, depending on the switch.
    h.model.skew_position = model::PositionPair{0.002, 0.003};
    ASSERT_TRUE(start_measure_point(h.context));
    ASSERT_TRUE(reset_free_roam(h.context));
    // The first list comes from starting the point, the remaining three events from the reset.
    EXPECT_EQ(h.events(), (Events{"free-measurement-updated", "free-measurement-updated",
                                  "skew-adjustment-status-updated", "position-updated"}));
    EXPECT_EQ(h.last("skew-adjustment-status-updated"), "none");
    EXPECT_EQ(h.list(), wire::Json::parse(R"([{"type":"none"}])"));
    // With skew correction on, the pair is worked out anew, and without a known position it
    // becomes null. With it off, the old pair stays and is sent in millimetres, 0.002 as 2.0.
    EXPECT_EQ(h.last("position-updated")["skewCorrectedPositions"],
              skew_on ? wire::Json() : wire::Json::parse("[2.0,3.0]"));
  }
}

TEST(ResetFreeRoam, TheFirstFailingEmitEndsTheSequence) {
  MeasurementHarness h("skew-adjustment-status-updated");
  h.model.skew_setup.origin_x = 0.1;
  ASSERT_FALSE(reset_free_roam(h.context));
  // The failing event is still counted as attempted, but the position that would follow it is not
  // sent.
  EXPECT_EQ(h.events(), (Events{"free-measurement-updated", "skew-adjustment-status-updated"}));
  EXPECT_EQ(h.model.skew_setup, model::SkewSetup{});  // the reset stays
}

TEST(SkewCommands, SetTheFrameAndSendStateListAndPosition) {
  MeasurementHarness h;
  h.stand_at(100, 50);
  ASSERT_TRUE(set_skew_origin(h.context, true, true));
  EXPECT_EQ(h.last("skew-adjustment-status-updated"), "origin");
  h.stand_at(200, 150);
  // The second point lies 100 mm from the origin in both x and y. The skewed x axis runs through
  // it, so its x is the distance, the square root of 100² + 100² or about 141.42, and its y is
  // zero.
  ASSERT_TRUE(set_skew_point(h.context, true, true));
  EXPECT_EQ(h.events(), (Events{"skew-adjustment-status-updated", "free-measurement-updated", "position-updated",
                                "skew-adjustment-status-updated", "free-measurement-updated", "position-updated"}));
  EXPECT_EQ(h.last("skew-adjustment-status-updated"), "full");
  const wire::Json skew = h.last("position-updated")["skewCorrectedPositions"];
  EXPECT_NEAR(skew[0].get<double>(), 141.42135623730951, 1e-9);
  EXPECT_NEAR(skew[1].get<double>(), 0.0, 1e-9);
}

TEST(SkewCommands, EdgeCasesOfTheInputAndTheSwitch) {
  {
    // Nonlinear on without its pair: refused, even with a linear pair; nothing sent.
    MeasurementHarness h;
    h.model.linear_positions = {0.1, 0.1};
    EXPECT_EQ(error_text(set_skew_origin(h.context, true, true)), kIncomplete);
    EXPECT_EQ(h.model.skew_setup, model::SkewSetup{});
    EXPECT_TRUE(h.events().empty());
  }
  {
    // Only origin x: the matrix stays the identity and the skew pair is absent.
    MeasurementHarness h;
    h.stand_at(100, 50);
    // A leftover pair, so that its absence after the command is a real change.
    h.model.skew_position = model::PositionPair{1, 1};
    ASSERT_TRUE(set_skew_origin(h.context, true, false));
    EXPECT_EQ(h.model.skew_setup.matrix, model::SkewSetup{}.matrix);
    EXPECT_FALSE(h.model.skew_position);
    EXPECT_EQ(h.last("skew-adjustment-status-updated"), "none");
  }
  {
    // Both flags false: the set-up is unchanged, the pair is still refreshed, all three events go.
    MeasurementHarness h;
    h.stand_at(150, 80);
    h.model.skew_setup.origin_x = 0.1;
    h.model.skew_setup.origin_y = 0.05;
    h.model.skew_setup.matrix = model::skew_matrix(h.model.skew_setup);
    const model::SkewSetup before = h.model.skew_setup;
    ASSERT_TRUE(set_skew_point(h.context, false, false));
    EXPECT_EQ(h.model.skew_setup, before);
    ASSERT_TRUE(h.model.skew_position);
    // 0.150 - 0.100 = 0.050 m: the pair follows the current position although the set-up did not
    // change.
    EXPECT_NEAR(h.model.skew_position->first, 0.050, 1e-12);
    EXPECT_EQ(h.events().size(), 3u);
  }
  {
    // Skew correction off: the set-up changes, the pair keeps its old value.
    MeasurementHarness h;
    h.stand_at(150, 80);
    h.model.skew_correction_enabled = false;
    h.model.skew_position = model::PositionPair{0.007, 0.008};
    ASSERT_TRUE(set_skew_origin(h.context, true, true));
    // The origin is taken from the current position whether or not the correction is switched on;
    // just the refresh of the pair depends on the switch.
    EXPECT_EQ(h.model.skew_setup.origin_y, 0.080);
    EXPECT_EQ(h.model.skew_position, (model::PositionPair{0.007, 0.008}));
  }
  {
    // The list fails: the position is not sent, the set-up stays.
    MeasurementHarness h("free-measurement-updated");
    h.stand_at(1, 2);
    ASSERT_FALSE(set_skew_origin(h.context, true, true));
    EXPECT_EQ(h.events(), (Events{"skew-adjustment-status-updated", "free-measurement-updated"}));
    // The frame is stored before the first event goes out, so a failed delivery does not undo it.
    EXPECT_EQ(h.model.skew_setup.origin_x, 0.001);
  }
}

TEST(RequestAllState, SendsTheModelsMeasurementListAndSkewState) {
  MeasurementHarness h;
  h.stand_at(100, 50);
  // The gage stays where the origin was taken, so both the recorded point and the live point of
  // the line are at zero in the skewed frame.
  ASSERT_TRUE(set_skew_origin(h.context, true, true));
  ASSERT_TRUE(start_measure_point(h.context));
  ASSERT_TRUE(add_point(h.context, false));
  ASSERT_TRUE(start_measure_line(h.context));
  ASSERT_TRUE(emit_all_state(h.app, h.model));
  EXPECT_EQ(h.events().back(), "camera-overlay-state-updated");
  const wire::Json list = h.list();
  // The line in progress comes first and the recorded point after it.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["type"], "line");
  EXPECT_EQ(list[0]["line"]["p1"], wire::Json::parse(R"({"x":0.0,"y":0.0})"));  // the live point, skewed
  EXPECT_EQ(list[1]["name"], "Point");
  EXPECT_EQ(h.last("skew-adjustment-status-updated"), "origin");
}

}  // namespace
}  // namespace tabulon::commands
