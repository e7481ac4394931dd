// The position pipeline's stages with worked values, and the events it sends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "model/position_pipeline.h"
#include "model/skew/skew_transform.h"
#include "support/model_events_fixture.h"

namespace tabulon::model {
namespace {

using testing::ModelEventsFixture;
using Slot = std::optional<double>;
using Pair = std::optional<PositionPair>;
// Feeds axis readings in metres through apply_axis_position and compares what each stage leaves in
// the Model: the raw slots, the linear slots, the nonlinear pair and the skew pair. A later stage
// works on what an earlier one left, so a case that empties one slot also shows what becomes of
// the pairs built from it. The tests arrange a fresh ModelEventsFixture first and send readings
// afterwards, then inspect the recorded events, whose positions are in millimetres. The last test
// starts from filled slots instead and checks what a disconnect clears.
constexpr double kTolMetres = 1e-12;  // metres: 1e-9 mm

// Presence is compared before value. ASSERT_EQ leaves this helper on a mismatch, so neither
// optional is dereferenced when only one is filled; the calling test carries on with its other
// checks.
void expect_slot(const Slot& actual, const Slot& expected, const char* what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (actual) {
    EXPECT_NEAR(*actual, *expected, kTolMetres) << what;
  }
}

void expect_pair(const Pair& actual, const Pair& expected, const char* what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (actual) {
    EXPECT_NEAR(actual->first, expected->first, kTolMetres) << what;
    EXPECT_NEAR(actual->second, expected->second, kTolMetres) << what;
  }
}

// The matrix is derived from the set-up fields and assigning them does not refresh it, so it is
// recomputed last; otherwise the pipeline would work with the previous frame.
void set_origin(Model& m, double x, double y) {
  m.skew_setup.origin_x = x;
  m.skew_setup.origin_y = y;
  m.skew_setup.matrix = skew_matrix(m.skew_setup);
}

// A 20 by 20 mm grid with nodes every 10 mm, whose stored points lie 10.1 mm apart. The lookup
// turns a stored coordinate back into a nominal one: 5.05 mm is half of the first cell and gives 5
// mm, 15.15 mm is one and a half cells and gives 15 mm.
NonlinearCalibration nominal_grid() {
  NonlinearCalibration c = nonlinear_grid_new(0.010, 0.020, 0.020);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) c.grid.set(i, j, CalibrationPoint{i * 0.0101, j * 0.0101});
  }
  return c;
}

TEST(PositionPipeline, EachStageWithWorkedValues) {
  struct Reading {
    std::size_t axis;
    double value;
  };
  struct Case {
    const char* what;
    std::function<void(Model&)> arrange;
    // Applied in this order, one axis at a time; the expectations describe the state after the
    // last one.
    std::vector<Reading> readings;
    std::array<Slot, 2> raw, linear;
    Pair nonlinear, skew;
    // A reading that is accepted sends two events, the position and the list, so two accepted
    // readings give 4 and an ignored one adds nothing.
    std::size_t events;
  };
  // Switches both corrections off, which leaves just the raw and linear stages. Cases that do not
  // call it depend on the corrections being on from the start.
  const auto plain = [](Model& m) {
    m.nonlinear_correction_enabled = false;
    m.skew_correction_enabled = false;
  };
  for (const Case& c : std::vector<Case>{
           {"scale and offset", [&](Model& m) { plain(m); m.x_axis_configuration.scale = 2.0;
                                                // Scale comes before offset: 0.010 × 2.0 + 0.001 =
                                                // 0.021. The other order would give 0.022.
                                                m.x_axis_configuration.offset = 0.001; },
            {{0, 0.010}}, {0.010, {}}, {0.021, {}}, {}, {}, 2},
           {"both axes", plain, {{0, 0.010}, {1, -0.020}}, {0.010, -0.020}, {0.010, -0.020}, {}, {}, 4},
           {"axes 2 to 7 are ignored", plain, {{2, 1.0}, {5, 1.0}, {7, 1.0}}, {}, {}, {}, {}, 0},
           {"x-only: Y is ignored", [&](Model& m) { plain(m); m.x_only_operation_enabled = true;
                                                    // Y is preset to 0.0 and must stay there: the 0.5
                                                    // sent to axis 1 is neither stored nor announced, so
                                                    // only the X reading's two events are counted.
                                                    m.raw_positions[1] = 0.0; m.linear_positions[1] = 0.0; },
            {{1, 0.5}, {0, 0.010}}, {0.010, 0.0}, {0.010, 0.0}, {}, {}, 2},
           {"a pivot distance keeps the linear slot", [&](Model& m) { plain(m);
                                                                     // With a pivot distance set, the raw slot still
                                                                     // takes the reading, but the linear slot keeps its
                                                                     // preset 3 mm and no event goes out.
                                                                     m.x_axis_configuration.angle_gage_pivot_distance = 0.1;
                                                                     m.linear_positions[0] = 0.003; },
            {{0, 0.010}}, {0.010, {}}, {0.003, {}}, {}, {}, 0},
           {"nonlinear on without a grid: no nonlinear and no skew pair",
            [&](Model& m) { set_origin(m, 0.0, 0.0); }, {{0, 0.010}, {1, 0.010}}, {0.010, 0.010}, {0.010, 0.010},
            {}, {}, 4},
           {"nonlinear on with a grid: the lookup", [&](Model& m) { m.skew_correction_enabled = false;
                                                                   // Skew is off so that the looked-up pair is checked
                                                                   // alone: 0.00505 / 0.0101 = 0.5 cell gives 0.005,
                                                                   // and 0.01515 / 0.0101 = 1.5 cells gives 0.015.
                                                                   m.nonlinear_calibration = nominal_grid(); },
            {{0, 0.00505}, {1, 0.0151500}}, {0.00505, 0.01515}, {0.00505, 0.01515}, PositionPair{0.005, 0.015}, {}, 4},
           {"nonlinear on, reading outside the grid", [&](Model& m) { m.skew_correction_enabled = false;
                                                                     // X at 0.5 m lies far beyond the last stored point
                                                                     // at 0.0202 m. The pair is then absent rather than
                                                                     // extrapolated, while both readings still send their
                                                                     // events.
                                                                     m.nonlinear_calibration = nominal_grid(); },
            {{0, 0.5}, {1, 0.005}}, {0.5, 0.005}, {0.5, 0.005}, {}, {}, 4},
           {"nonlinear off: the stale pair is cleared", [&](Model& m) { plain(m);
                                                                       // The preset pair must go when the correction is
                                                                       // off, or a page would go on showing a corrected
                                                                       // position that no reading backs.
                                                                       m.nonlinear_position = PositionPair{1, 1}; },
            {{0, 0.010}}, {0.010, {}}, {0.010, {}}, {}, {}, 2},
           {"skew of the linear pair", [&](Model& m) { m.nonlinear_correction_enabled = false;
                                                      // With the nonlinear stage off, the skew frame takes
                                                      // the linear pair: 0.150 − 0.100 = 0.050 and 0.080 −
                                                      // 0.050 = 0.030.
                                                      set_origin(m, 0.100, 0.050); },
            {{0, 0.150}, {1, 0.080}}, {0.150, 0.080}, {0.150, 0.080}, {}, PositionPair{0.050, 0.030}, 4},
           {"skew of the nonlinear pair", [&](Model& m) { m.nonlinear_calibration = nominal_grid();
                                                         // With a nonlinear pair present, skew starts from
                                                         // it: 0.005 − 0.001 = 0.004 and 0.015 − 0.002 =
                                                         // 0.013. Starting from the linear pair would give
                                                         // 0.00405 and 0.01315.
                                                         set_origin(m, 0.001, 0.002); },
            {{0, 0.00505}, {1, 0.0151500}}, {0.00505, 0.01515}, {0.00505, 0.01515}, PositionPair{0.005, 0.015},
            PositionPair{0.004, 0.013}, 4},
           {"skew with only the point set: absent", [&](Model& m) { m.nonlinear_correction_enabled = false;
                                                                   // A point without an origin does not make a frame
                                                                   // for the pipeline, even though the matrix is
                                                                   // computed. The preset (9, 9) shows that the old
                                                                   // pair is removed and not merely left unset.
                                                                   m.skew_setup.point_x = 0.1;
                                                                   m.skew_setup.point_y = 0.1;
                                                                   m.skew_setup.matrix = skew_matrix(m.skew_setup);
                                                                   m.skew_position = PositionPair{9, 9}; },
            {{0, 0.010}, {1, 0.010}}, {0.010, 0.010}, {0.010, 0.010}, {}, {}, 4},
           {"skew off keeps its pair", [&](Model& m) { plain(m); set_origin(m, 0.1, 0.1);
                                                      // Unlike the nonlinear pair, the skew pair is left
                                                      // alone while its correction is off, even with an
                                                      // origin set.
                                                      m.skew_position = PositionPair{0.3, 0.4}; },
            {{0, 0.010}, {1, 0.010}}, {0.010, 0.010}, {0.010, 0.010}, {}, PositionPair{0.3, 0.4}, 4},
       }) {
    SCOPED_TRACE(c.what);
    ModelEventsFixture f;
    c.arrange(f.model);
    for (const Reading& r : c.readings) apply_axis_position(f.model, f.app, r.axis, r.value);
    expect_slot(f.model.raw_positions[0], c.raw[0], "raw x");
    expect_slot(f.model.raw_positions[1], c.raw[1], "raw y");
    expect_slot(f.model.linear_positions[0], c.linear[0], "linear x");
    expect_slot(f.model.linear_positions[1], c.linear[1], "linear y");
    expect_pair(f.model.nonlinear_position, c.nonlinear, "nonlinear");
    expect_pair(f.model.skew_position, c.skew, "skew");
    EXPECT_EQ(f.events().size(), c.events);
  }
}

TEST(PositionPipeline, SendsThePositionThenTheListEvenWhenThePositionFails) {
  {
    // Only X has been read, so Y travels as null; 0.0125 m leaves as 12.5 mm.
    ModelEventsFixture f;
    f.model.nonlinear_correction_enabled = false;
    apply_axis_position(f.model, f.app, 0, 0.0125);
    EXPECT_EQ(f.events(), (std::vector<std::string>{"position-updated", "free-measurement-updated"}));
    EXPECT_EQ(f.last("position-updated"),
              wire::Json::parse(R"({"linearCorrectedPositions":[12.5,null],"nonlinearCorrectedPositions":null,
                                     "skewCorrectedPositions":null})"));
  }
  {
    // Names the event whose delivery is to fail. The attempt is still recorded, the list event
    // still follows, and the model keeps the new position.
    ModelEventsFixture f("position-updated");
    f.model.nonlinear_correction_enabled = false;
    apply_axis_position(f.model, f.app, 0, 0.0125);
    EXPECT_EQ(f.events(), (std::vector<std::string>{"position-updated", "free-measurement-updated"}));
    EXPECT_EQ(f.model.linear_positions[0], 0.0125);
  }
}

TEST(PositionPipeline, ANonFiniteReadingTravelsAsNull) {
  ModelEventsFixture f;
  f.model.nonlinear_calibration = nominal_grid();
  // X is not a number while Y is fine. The grid lookup needs both, so no nonlinear pair may
  // appear, and only X becomes null in the message; Y still arrives as 5.0 mm.
  apply_axis_position(f.model, f.app, 0, std::nan(""));
  apply_axis_position(f.model, f.app, 1, 0.005);
  EXPECT_FALSE(f.model.nonlinear_position);
  EXPECT_EQ(f.last("position-updated")["linearCorrectedPositions"], wire::Json::parse("[null,5.0]"));
}

TEST(PositionPipeline, ACorrectionThatLeavesEveryTableOrItsNumberGivesNoPosition) {
  // Linear cases: the skew frame follows the linear pair.
  const auto linear = [](double scale, double offset) {
    // Captures by value because the returned closure runs after scale and offset have gone out of
    // scope. The origin at (0, 0) moves nothing, so a skew pair is present exactly when the linear
    // pair is complete.
    return [=](Model& m) {
      m.nonlinear_correction_enabled = false;
      m.x_axis_configuration.scale = scale;
      m.x_axis_configuration.offset = offset;
      set_origin(m, 0.0, 0.0);
    };
  };
  // A calibration cell whose top edge has no length across X: a reading on its X has no number.
  const auto flat_edge = [](Model& m) {
    m.skew_correction_enabled = false;
    // One cell with four corners. The bottom edge runs from 0 to 10 mm in X, while both top
    // corners sit at X = 5 mm, Y = 10 mm.
    NonlinearCalibration c = nonlinear_grid_new(0.010, 0.010, 0.010);
    c.grid.set(0, 0, CalibrationPoint{0.0, 0.0});
    c.grid.set(1, 0, CalibrationPoint{0.010, 0.0});
    c.grid.set(0, 1, CalibrationPoint{0.005, 0.010});
    c.grid.set(1, 1, CalibrationPoint{0.005, 0.010});
    m.nonlinear_calibration = std::move(c);
  };
  struct Case {
    const char* what;
    std::function<void(Model&)> arrange;
    double x;
    Slot linear_x;
    bool nonlinear, skew;
  };
  // The linear bound is 1000 m and includes its end: 1.0 + 999.0 is kept and 1.001 + 999.0 is
  // dropped. 1e308 is finite yet beyond the bound, while 1e306 × 1000 overflows a double to
  // infinity. On the flat edge the linear slot keeps its reading and only the nonlinear pair is
  // missing.
  for (const Case& c : std::vector<Case>{
           {"an offset far beyond", linear(1.0, 1e308), 0.005, {}, false, false},
           {"a stored scale that overflows", linear(1e306, 0.0), 1000.0, {}, false, false},
           {"at the bound", linear(1.0, 999.0), 1.0, 1000.0, false, true},
           {"a millimetre beyond", linear(1.0, 999.0), 1.001, {}, false, false},
           {"on a flat calibration edge", flat_edge, 0.005, 0.005, false, false},
           {"beside it", flat_edge, 0.004, 0.004, true, false},
       }) {
    SCOPED_TRACE(c.what);
    ModelEventsFixture f;
    c.arrange(f.model);
    apply_axis_position(f.model, f.app, 0, c.x);
    // Y follows so that both axes are filled; a missing pair then comes from X alone.
    apply_axis_position(f.model, f.app, 1, 0.005);
    expect_slot(f.model.raw_positions[0], c.x, "raw x");
    expect_slot(f.model.linear_positions[0], c.linear_x, "linear x");
    EXPECT_EQ(f.model.nonlinear_position.has_value(), c.nonlinear);
    EXPECT_EQ(f.model.skew_position.has_value(), c.skew);
    if (c.nonlinear) {
      EXPECT_TRUE(std::isfinite(f.model.nonlinear_position->first));
    }
    // The page must see null exactly when the linear slot is empty, never an infinite or
    // out-of-range number.
    const wire::Json shown = f.last("position-updated")["linearCorrectedPositions"][0];
    EXPECT_EQ(shown.is_null(), !c.linear_x) << shown;
  }
}

TEST(PositionPipeline, DisconnectClearsTheReadingsAndSaysSoInOrder) {
  for (bool x_only : {false, true}) {
    ModelEventsFixture f;
    Model& m = f.model;
    // X-only operation holds Y at 0.0, so a disconnect leaves 0.0 there instead of an empty slot;
    // X is emptied in both modes.
    m.x_only_operation_enabled = x_only;
    m.connected_device = DevicePort{};
    m.default_device = "/dev/ttyUSB0";
    m.raw_positions = {0.1, 0.2};
    m.linear_positions = {0.1, 0.2};
    m.nonlinear_position = PositionPair{0.1, 0.2};
    m.skew_position = PositionPair{0.1, 0.2};
    reset_positions_on_disconnect(m, f.app);
    const Slot y = x_only ? Slot(0.0) : Slot();
    EXPECT_FALSE(m.connected_device);
    EXPECT_EQ(m.raw_positions, (std::array<Slot, 2>{Slot(), y}));
    EXPECT_EQ(m.linear_positions, (std::array<Slot, 2>{Slot(), y}));
    EXPECT_FALSE(m.nonlinear_position);
    EXPECT_FALSE(m.skew_position);
    // The device change goes first, then the cleared positions, then the list. The default device
    // survives the disconnect and is named in the first event.
    EXPECT_EQ(f.events(), (std::vector<std::string>{"connected-device-changed", "position-updated",
                                                    "free-measurement-updated"}));
    EXPECT_EQ(f.last("connected-device-changed")["defaultDevice"], "/dev/ttyUSB0");
    EXPECT_EQ(f.last("position-updated"),
              wire::Json::parse(x_only ? R"({"linearCorrectedPositions":[null,0.0],"nonlinearCorrectedPositions":null,
                                              "skewCorrectedPositions":null})"
                                       : R"({"linearCorrectedPositions":[null,null],"nonlinearCorrectedPositions":null,
                                              "skewCorrectedPositions":null})"));
  }
}

}  // namespace
}  // namespace tabulon::model
