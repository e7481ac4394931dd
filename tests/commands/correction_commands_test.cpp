// The hand-set corrections against a real database: linear corrections and the datum, the three
// correction switches with their events, and the display units; each with its refusals and a
// failing write.
#include <gtest/gtest.h>

#include "application_db/db_fixture.h"
#include "application_db/settings_store.h"
#include "call_recorder.h"
#include "commands/argument_check.h"
#include "commands/command_names.h"
#include "commands/command_texts.h"
#include "commands/correction_commands.h"
#include "model/model.h"
#include "support/model_events_fixture.h"

namespace tabulon::commands {
namespace {

using tabulon::commands::testing::error_text;
using tabulon::commands::testing::kIncomplete;

using application_db::testing::exec;
using application_db::testing::open_migrated;
using application_db::testing::rows;
using tabulon::testing::TempDir;
using Events = std::vector<std::string>;

// Gives each test a model on a newly migrated database in its own temporary directory, and the
// context a command body receives. The tests call the command functions directly, so argument
// decoding and the table's access rules take no part. The failing argument names an event whose
// delivery is to be refused, or none.
struct CorrectionHarness : tabulon::testing::ModelEventsFixture {
  explicit CorrectionHarness(std::optional<std::string> failing = std::nullopt) : ModelEventsFixture(std::move(failing)) {
    // The members are already built when this body runs, so the directory exists by the time the
    // database is opened in it.
    model.db_pool = open_migrated(dir / "app.db");
  }
  // Each row comes back with its columns joined by "|": "2|1.5|-2.0|0.5" is axis 2 (Y) with offset
  // 1.5, preset -2 and scale 0.5. Lengths are stored in millimetres, while the model holds metres.
  std::vector<std::string> axis_rows() const {
    return rows(model.db_pool, "select axis, offset, datum_preset, scale from axis_configurations order by axis");
  }
  // Leaves out the user_management row, so exact comparisons see only the switches these tests are
  // about.
  std::vector<std::string> feature_rows() const {
    return rows(model.db_pool, "select name, enabled from features where name != 'user_management' order by name");
  }
  TempDir dir;
  CallingWindow window{"main"};
  // Members are initialized in declaration order, so window has to stand before the context that
  // is built from it.
  CommandContext context{"test", app, window, &model};
};


constexpr const char* kXOnly = "Operation not permitted in X-only mode";

// Takes lengths in millimetres and converts them to the model's metres, so 1.5 becomes 0.0015; the
// scale is a plain factor. Expected values built here go through the same multiplication as the
// input, which is why the tests can compare configurations exactly.
LinearAxisConfiguration config(double offset_mm, double preset_mm, double scale, std::optional<double> pivot_mm) {
  LinearAxisConfiguration c;
  c.offset = offset_mm * 0.001;
  c.datum_preset = preset_mm * 0.001;
  c.scale = scale;
  if (pivot_mm) c.angle_gage_pivot_distance = *pivot_mm * 0.001;
  return c;
}

TEST(LinearAxisCorrection, ReplacesTheWholeConfigurationStoresItAndEchoesIt) {
  CorrectionHarness h;
  h.model.linear_positions = {0.004, 0.005};
  ASSERT_TRUE(set_y_linear_axis_correction(h.context, config(1.5, -2, 0.5, 5)));
  EXPECT_EQ(h.model.y_axis_configuration, config(1.5, -2, 0.5, 5));
  EXPECT_EQ(h.axis_rows(), std::vector<std::string>{"2|1.5|-2.0|0.5"});
  EXPECT_EQ(h.events(), Events{"y-linear-correction-updated"});
  // The event carries millimetres like the stored row, and also the pivot distance, which
  // axis_rows() does not show.
  EXPECT_EQ(h.last("y-linear-correction-updated"),
            wire::Json::parse(R"({"offset":1.5,"datumPreset":-2.0,"scale":0.5,"angleGagePivotDistance":5.0})"));
  // The shown positions wait for the next reading.
  EXPECT_EQ(h.model.linear_positions[1], 0.005);

  // Unchanged values are written and announced again; x-only operation does not matter here.
  h.model.x_only_operation_enabled = true;
  // Passing no pivot distance has to clear the 5 mm set before, because the configuration is
  // replaced as a whole and not merged.
  ASSERT_TRUE(set_y_linear_axis_correction(h.context, config(1.5, -2, 0.5, std::nullopt)));
  ASSERT_TRUE(set_x_linear_axis_correction(h.context, config(0, 0, -1, std::nullopt)));
  EXPECT_EQ(h.events(), (Events{"y-linear-correction-updated", "y-linear-correction-updated",
                                "x-linear-correction-updated"}));
  EXPECT_FALSE(h.model.y_axis_configuration.angle_gage_pivot_distance);
  // Three writes leave two rows: the second write for Y replaced the first.
  EXPECT_EQ(h.axis_rows(), (std::vector<std::string>{"1|0.0|0.0|-1.0", "2|1.5|-2.0|0.5"}));
}

TEST(LinearAxisCorrection, AFailedWriteKeepsTheOldConfigurationAndSendsNothing) {
  CorrectionHarness h;
  h.model.x_axis_configuration = config(1, 2, 1.5, std::nullopt);
  // With its table gone, the command's write fails inside the database.
  exec(h.model.db_pool, "drop table axis_configurations");
  const auto result = set_x_linear_axis_correction(h.context, config(3, 0, 1, 4));
  EXPECT_EQ(error_text(result).rfind("Could not access app database: ", 0), 0u) << error_text(result);
  EXPECT_EQ(h.model.x_axis_configuration, config(1, 2, 1.5, std::nullopt));
  EXPECT_TRUE(h.events().empty());
}

TEST(LinearAxisCorrection, AScaleNoAxisCanHaveIsRefusedAsAMalformedArgument) {
  struct Case {
    const char* scale;
    bool taken;
  };
  // The limits themselves are allowed: 0.1, 10 and -10 are taken, while 0.099 and -10.5 just miss.
  // Zero is refused with either sign.
  const Case cases[] = {
      {"1.0001", true}, {"-1", true},  // an axis read the other way round
      {"0.1", true},    {"-10", true},    {"10", true},     {"0", false},      {"-0.0", false},
      {"0.099", false}, {"-10.5", false}, {"1e308", false}, {"-1e308", false},
  };
  testing::CallRecorder recorder;
  for (const char* command : {"set_x_linear_axis_correction", "set_y_linear_axis_correction"}) {
    const std::optional<std::size_t> position = match_command(command);
    ASSERT_TRUE(position);
    for (const Case& c : cases) {
      // The scale is spliced in as text, so "-0.0" and "1e308" reach the JSON parser exactly as
      // written.
      const std::string payload = std::string(R"({"config":{"offset":0,"datumPreset":0,"scale":)") + c.scale +
                                  R"(,"angleGagePivotDistance":null}})";
      // Asks only whether the argument would be refused, which is why this test needs neither a
      // model nor a database.
      const std::optional<std::string> refusal =
          argument_refusal(*position, recorder.call(0, command, wire::Json::parse(payload)));
      if (c.taken) {
        EXPECT_EQ(refusal, std::nullopt) << command << " " << c.scale;
      } else {
        EXPECT_EQ(refusal, "invalid args `config` for command `" + std::string(command) +
                               "`: linear scale must lie from 0.1 to 10, or from -10 to -0.1")
            << c.scale;
      }
    }
  }
}

TEST(Datum, SetsTheOffsetSoTheReadingShowsThePreset) {
  struct Case {
    const char* what;
    double scale;
    std::optional<double> pivot_mm;
    double expected_offset_mm;
  };
  // The new offset is preset - reading * scale. With a preset of 0 and a reading of 12 mm that is
  // -12 at scale 1 and 0 at scale 0. When a pivot distance is set, a further 90 is taken off
  // whatever the distance, giving -102 and -90; a distance of 0 still counts as set.
  for (const Case& c : std::vector<Case>{{"no pivot distance", 1.0, std::nullopt, -12.0},
                                         {"a pivot distance of 0", 1.0, 0.0, -102.0},
                                         {"a pivot distance of 30 mm", 1.0, 30.0, -102.0},
                                         {"scale 0", 0.0, std::nullopt, 0.0},
                                         {"scale 0 with a pivot distance", 0.0, 7.0, -90.0}}) {
    CorrectionHarness h;
    // The old offset of 4 mm appears in none of the expected results, so it must not enter the
    // calculation.
    h.model.x_axis_configuration = config(4, 0, c.scale, c.pivot_mm);
    h.model.raw_positions = {0.012, 0.001};
    ASSERT_TRUE(datum_x(h.context)) << c.what;
    EXPECT_NEAR(h.model.x_axis_configuration.offset * 1000, c.expected_offset_mm, 1e-9) << c.what;
    // With a pivot distance the pipeline only stores the reading again and sends nothing.
    const Events expected = c.pivot_mm ? Events{"x-linear-correction-updated"}
                                       : Events{"x-linear-correction-updated", "position-updated",
                                                "free-measurement-updated"};
    EXPECT_EQ(h.events(), expected) << c.what;
    EXPECT_NEAR(h.last("x-linear-correction-updated")["offset"].get<double>(), c.expected_offset_mm, 1e-9);
    // A datum on X stores the X row only.
    ASSERT_EQ(h.axis_rows().size(), 1u);
    if (!c.pivot_mm) {
      // The pipeline ran again with the same reading: the axis now shows its preset.
      EXPECT_NEAR(h.last("position-updated")["linearCorrectedPositions"][0].get<double>(), 0.0, 1e-9) << c.what;
    }
  }
}

TEST(Datum, AFailedWriteKeepsTheOffsetAndThePositions) {
  CorrectionHarness h;
  h.model.x_axis_configuration = config(4, 0, 1, std::nullopt);
  h.model.raw_positions = {0.012, 0.001};
  h.model.linear_positions = {0.016, 0.001};
  exec(h.model.db_pool, "drop table axis_configurations");
  EXPECT_EQ(error_text(datum_x(h.context)).rfind("Could not access app database: ", 0), 0u);
  EXPECT_EQ(h.model.x_axis_configuration, config(4, 0, 1, std::nullopt));
  // 0.016 is the reading of 0.012 plus the old offset of 0.004; a datum that went through would
  // have brought it to 0.
  EXPECT_EQ(h.model.linear_positions[0], 0.016);
  EXPECT_TRUE(h.events().empty());
}

TEST(Datum, YOnItsOwnAxisAndItsRefusals) {
  CorrectionHarness h;
  h.model.y_axis_configuration = config(0, 5, 2.0, std::nullopt);
  EXPECT_EQ(error_text(datum_y(h.context)), kIncomplete);
  // Only Y has a reading now, so the datum on X must be refused for its own axis even though the
  // other one is ready.
  h.model.raw_positions = {std::nullopt, 0.010};
  EXPECT_EQ(error_text(datum_x(h.context)), kIncomplete);
  EXPECT_TRUE(h.events().empty());
  EXPECT_TRUE(h.axis_rows().empty());

  ASSERT_TRUE(datum_y(h.context));
  // The preset of 5 mm less the reading of 10 mm times scale 2 gives -15 mm. The position shown is
  // then 20 - 15 = 5 mm, which is the preset.
  EXPECT_NEAR(h.model.y_axis_configuration.offset, 0.005 - 0.020, 1e-15);
  EXPECT_EQ(h.axis_rows().size(), 1u);
  EXPECT_NEAR(h.last("position-updated")["linearCorrectedPositions"][1].get<double>(), 5.0, 1e-9);

  // In x-only operation the pinned Y reading of 0.0 does not make a datum possible; X still works.
  h.model.x_only_operation_enabled = true;
  h.model.raw_positions = {0.003, 0.0};
  // The successful datum above already moved this offset, so the refusal is checked against its
  // present value and not against the initial one.
  const double before = h.model.y_axis_configuration.offset;
  EXPECT_EQ(error_text(datum_y(h.context)), kXOnly);
  EXPECT_EQ(h.model.y_axis_configuration.offset, before);
  EXPECT_TRUE(datum_x(h.context));
}

TEST(CorrectionSwitches, WriteTheRowClearTheSlotAndSendTheirEvent) {
  CorrectionHarness h;
  // Both slots are filled first, so that finding them empty afterwards proves they were cleared.
  h.model.nonlinear_position = model::PositionPair{1, 2};
  h.model.skew_position = model::PositionPair{3, 4};
  ASSERT_TRUE(set_enable_nonlinear_correction(h.context, true));  // already on: still written and sent
  ASSERT_TRUE(set_enable_skew_correction(h.context, false));
  EXPECT_TRUE(h.model.nonlinear_correction_enabled);
  EXPECT_FALSE(h.model.skew_correction_enabled);
  EXPECT_FALSE(h.model.nonlinear_position);
  EXPECT_FALSE(h.model.skew_position);
  EXPECT_EQ(h.events(), (Events{"enable-nonlinear-correction", "enable-skew-correction"}));
  EXPECT_EQ(h.last("enable-skew-correction"), wire::Json(false));
  EXPECT_EQ(h.feature_rows(), (std::vector<std::string>{"nonlinear_correction|1", "skew_correction|0"}));
}

TEST(CorrectionSwitches, AreRefusedSilentlyInXOnlyOperation) {
  CorrectionHarness h;
  h.model.x_only_operation_enabled = true;
  // Starts from off, so a request to switch on that went through would be visible in the model.
  h.model.nonlinear_correction_enabled = false;
  // The refusal is answered as success; only the missing event and the unchanged state show that
  // nothing was done.
  EXPECT_TRUE(set_enable_nonlinear_correction(h.context, true));
  EXPECT_TRUE(set_enable_skew_correction(h.context, true));
  EXPECT_FALSE(h.model.nonlinear_correction_enabled);
  EXPECT_TRUE(h.events().empty());
  EXPECT_TRUE(h.feature_rows().empty());
}

TEST(CorrectionSwitches, AFailedWriteIsReportedAndLeavesTheModelAsStored) {
  CorrectionHarness h;
  exec(h.model.db_pool, "drop table features");
  h.model.nonlinear_position = model::PositionPair{1, 2};
  const auto result = set_enable_nonlinear_correction(h.context, false);
  EXPECT_EQ(error_text(result).rfind("Could not access app database: ", 0), 0u) << error_text(result);
  // The correction starts out on, so still being on means the request to switch it off did not
  // reach the model. Write first, change the model second is the order this relies on.
  EXPECT_TRUE(h.model.nonlinear_correction_enabled);
  EXPECT_TRUE(h.model.nonlinear_position);
  EXPECT_TRUE(h.events().empty());
}

TEST(XOnlyOperation, AFailedWriteStopsWithTheModelAsTheDatabaseHasIt) {
  // Which row refuses, and whether x-only operation was on before.
  struct Case {
    const char* refused_row;
    bool was_on;
    Events events;
    bool corrections_on_after;
  };
  const Case cases[] = {
      // The corrections' rows were stored and announced; only the switch's own row failed.
      {"x_only_operation", false, {"enable-skew-correction", "enable-nonlinear-correction"}, false},
      // Asked again while on: the first row fails, and x-only operation stays on with Y pinned.
      {"skew_correction", true, {}, false},
      // Switching on from off with the first row failing changes nothing at all.
      {"skew_correction", false, {}, true},
  };
  for (const Case& c : cases) {
    CorrectionHarness h;
    h.model.x_only_operation_enabled = c.was_on;
    // Starts the corrections in the state that fits the mode: off if x-only operation was already
    // on, otherwise on.
    h.model.nonlinear_correction_enabled = h.model.skew_correction_enabled = !c.was_on;
    h.model.raw_positions = {0.001, c.was_on ? 0.0 : 0.002};
    // Rejects only the row with the given name, so rows written earlier in the sequence are still
    // stored. Dropping the table would make the first write fail in every case. The trigger lives
    // in this round's own database and does not affect the next case.
    exec(h.model.db_pool, std::string("CREATE TRIGGER full BEFORE INSERT ON features WHEN new.name = '") +
                              c.refused_row + "' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    const auto result = set_enable_x_only_operation(h.context, true);
    EXPECT_EQ(error_text(result).rfind("Could not access app database: ", 0), 0u) << c.refused_row;
    EXPECT_EQ(h.model.x_only_operation_enabled, c.was_on) << c.refused_row;
    // Y is pinned to 0.0 only after the switch's own row is stored, so a reading of 0.002 has to
    // survive a failure at any earlier step.
    EXPECT_EQ(h.model.raw_positions[1], c.was_on ? 0.0 : 0.002) << c.refused_row;
    EXPECT_EQ(h.model.skew_correction_enabled, c.corrections_on_after) << c.refused_row;
    EXPECT_EQ(h.model.nonlinear_correction_enabled, c.corrections_on_after) << c.refused_row;
    EXPECT_EQ(h.events(), c.events) << c.refused_row;
  }
}

TEST(XOnlyOperation, SwitchingOnTurnsTheCorrectionsOffAndPinsY) {
  for (int round = 0; round < 2; ++round) {  // asking again runs the whole sequence again
    CorrectionHarness h;
    // The first round starts with the mode off, the second with it on.
    h.model.x_only_operation_enabled = round == 1;
    h.model.raw_positions = {0.001, 0.002};
    h.model.linear_positions = {0.001, 0.002};
    h.model.nonlinear_position = model::PositionPair{0.001, 0.002};
    h.model.skew_position = model::PositionPair{0.001, 0.002};
    ASSERT_TRUE(set_enable_x_only_operation(h.context, true));
    // The order is part of the expectation: both corrections go off first, then the mode itself is
    // announced, and the recalculated positions come last.
    EXPECT_EQ(h.events(), (Events{"enable-skew-correction", "enable-nonlinear-correction", "enable-x-only-operation",
                                  "position-updated", "free-measurement-updated"}));
    EXPECT_TRUE(h.model.x_only_operation_enabled);
    EXPECT_FALSE(h.model.nonlinear_correction_enabled);
    EXPECT_FALSE(h.model.skew_correction_enabled);
    EXPECT_EQ(h.model.raw_positions[1], 0.0);
    // The event is in millimetres, so 0.001 m appears as 1.0. The two corrected pairs were filled
    // above and must be null now that their corrections are off.
    EXPECT_EQ(h.last("position-updated"),
              wire::Json::parse(R"({"linearCorrectedPositions":[1.0,0.0],"nonlinearCorrectedPositions":null,
                                    "skewCorrectedPositions":null})"));
    EXPECT_EQ(h.feature_rows(),
              (std::vector<std::string>{"nonlinear_correction|0", "skew_correction|0", "x_only_operation|1"}));
  }
}

TEST(XOnlyOperation, SwitchingOffEmptiesYAndLeavesTheCorrectionsOff) {
  CorrectionHarness h;
  ASSERT_TRUE(set_enable_x_only_operation(h.context, true));
  // Marks where the events of switching on end, so that only those of switching off are compared
  // below.
  const std::size_t before = h.events().size();
  ASSERT_TRUE(set_enable_x_only_operation(h.context, false));
  const Events all = h.events();
  EXPECT_EQ(Events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (Events{"enable-x-only-operation", "position-updated", "free-measurement-updated"}));
  EXPECT_FALSE(h.model.x_only_operation_enabled);
  EXPECT_FALSE(h.model.nonlinear_correction_enabled);
  // The pinned 0.0 is taken away and not kept as if it had been a reading, so the event shows null
  // for Y.
  EXPECT_FALSE(h.model.raw_positions[1]);
  EXPECT_EQ(h.last("position-updated")["linearCorrectedPositions"][1], wire::Json(nullptr));
  EXPECT_EQ(h.last("enable-x-only-operation"), wire::Json(false));
}

TEST(XOnlyOperation, AFailedEventStopsTheSequenceWithTheChangesKept) {
  // This is the second event of the sequence, so one correction is fully done when the failure
  // comes and the mode's own step is still ahead.
  CorrectionHarness h("enable-nonlinear-correction");
  h.model.raw_positions = {0.001, 0.002};
  EXPECT_TRUE(set_enable_x_only_operation(h.context, true));  // answered null all the same
  // "main" got the switch's event before the second page refused it; nothing came after.
  EXPECT_EQ(h.events(), (Events{"enable-skew-correction", "enable-nonlinear-correction"}));
  EXPECT_FALSE(h.model.x_only_operation_enabled);  // set only once its own row is stored
  // The model is changed before the event goes out, so the correction stays off although its
  // announcement failed.
  EXPECT_FALSE(h.model.nonlinear_correction_enabled);
  // Pinning Y belongs to the steps after the failed event and was not reached.
  EXPECT_EQ(h.model.raw_positions[1], 0.002);
}

TEST(Units, StoresTheWordAndPrecisionThenAnnounces) {
  CorrectionHarness h;
  ASSERT_TRUE(set_units(h.context, messages::Units::Inches3Dp));
  ASSERT_TRUE(set_units(h.context, messages::Units::Inches3Dp));
  EXPECT_EQ(h.model.units, messages::Units::Inches3Dp);
  // Two calls leave one row under key 1. The value is split on the way in: Inches3Dp is stored as
  // the word "inches" and the precision 3.
  EXPECT_EQ(rows(h.model.db_pool, "select key, units, precision from units"),
            std::vector<std::string>{"1|inches|3"});
  EXPECT_EQ(h.events(), (Events{"units-updated", "units-updated"}));
  EXPECT_EQ(h.last("units-updated"), wire::Json("inches3Dp"));
}

TEST(Units, AFailedWriteKeepsTheOldUnits) {
  CorrectionHarness h;
  exec(h.model.db_pool, "drop table units");
  const auto result = set_units(h.context, messages::Units::Inches1Dp);
  EXPECT_EQ(error_text(result).rfind("Could not access app database: ", 0), 0u) << error_text(result);
  // The test sets no units beforehand, so this is the value a new model starts with.
  EXPECT_EQ(h.model.units, messages::Units::Millimeters2Dp);
  EXPECT_TRUE(h.events().empty());
}

}  // namespace
}  // namespace tabulon::commands
