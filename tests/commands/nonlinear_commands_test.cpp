// The calibration grid commands against a real database: set-up checks, cell writes, what is stored,
// the events in order, and a failed write that leaves the model as it was.
#include <gtest/gtest.h>

#include "application_db/db_fixture.h"
#include "application_db/nonlinear_calibration_store.h"
#include "commands/command_texts.h"
#include "commands/nonlinear_commands.h"
#include "model/model.h"
#include "support/model_events_fixture.h"

namespace tabulon::commands {
namespace {

using tabulon::commands::testing::error_text;

using application_db::testing::exec;
using application_db::testing::open_migrated;
using tabulon::testing::TempDir;
using Events = std::vector<std::string>;

// Runs the grid commands on a model backed by a migrated database in a temporary directory and
// compares what they leave in three places: the grid in memory, the stored rows and the events
// sent. A test sets positions or a grid on the model, calls a command through the shared context,
// then reads the events and stored(). The model and the event list come from the base fixture.
// Failures are made on purpose, by dropping a table or by naming an event that must fail, to show
// that the write comes before the change in memory and the events come last.
struct GridHarness : tabulon::testing::ModelEventsFixture {
  // An event named in `failing` is one the fixture refuses to send; without a name they all go
  // through.
  explicit GridHarness(std::optional<std::string> failing = std::nullopt) : ModelEventsFixture(std::move(failing)) {
    // The pool is opened in the body because dir is a member of this struct and is only
    // constructed after the base that owns the model.
    model.db_pool = open_migrated(dir / "app.db");
  }
  TempDir dir;
  CallingWindow window{"main"};
  // The context is built from window and from the model's address, so window has to be declared
  // before it.
  CommandContext context{"test", app, window, &model};

  // An empty result has two causes: nothing is stored, which is a normal answer, or the read
  // failed, which also fails the test here. A caller can therefore use EXPECT_FALSE(stored()) to
  // mean that no set-up was written.
  std::optional<application_db::StoredNonlinearCalibration> stored() const {
    auto read = application_db::read_nonlinear_calibration(model.db_pool);
    EXPECT_TRUE(read.has_value());
    return read ? *read : std::nullopt;
  }
};

// Length arguments carry metres, so mm(127) holds 0.127. The tests write millimetres because the
// events report them, while the database and the model keep metres.
LengthArgument mm(double v) { return {v * 0.001}; }


TEST(InitNonlinearConfiguration, StoresAnEmptyGridAndSendsItsSummary) {
  GridHarness h;
  ASSERT_TRUE(init_nonlinear_configuration(h.context, mm(127), mm(3048), mm(2032)));
  ASSERT_TRUE(h.model.nonlinear_calibration);
  // The node count is range / reference + 1, as both ends carry a node: 3048 / 127 = 24 gives 25
  // rows, and 2032 / 127 = 16 gives 17 columns.
  EXPECT_EQ(h.model.nonlinear_calibration->grid.rows(), 25u);
  EXPECT_EQ(h.model.nonlinear_calibration->grid.cols(), 17u);
  EXPECT_EQ(h.events(), Events{"non-linear-correction-updated"});
  const wire::Json summary = h.last("non-linear-correction-updated");
  // The summary counts the filled cells of each column, so an empty grid gives 17 zeros, one for
  // each column and not one for each row.
  EXPECT_EQ(summary["countCalibrationPoints"], wire::Json(std::vector<int>(17, 0)));
  EXPECT_NEAR(summary["referenceDistance"].get<double>(), 127.0, 1e-9);
  const auto stored = h.stored();
  ASSERT_TRUE(stored);
  EXPECT_NEAR(stored->x_range, 3.048, 1e-12);
  EXPECT_TRUE(stored->cells.empty());
}

TEST(InitNonlinearConfiguration, TakesTheLargestGridThePageDraws) {
  GridHarness h;
  // 990 / 10 + 1 = 100 nodes each way, which makes 10000 cells: exactly the limit, and still
  // accepted.
  ASSERT_TRUE(init_nonlinear_configuration(h.context, mm(10), mm(990), mm(990)));
  EXPECT_EQ(h.model.nonlinear_calibration->grid.cells().size(), model::kMaxCalibrationCells);
}

TEST(InitNonlinearConfiguration, RefusesUnsoundSetUpsBeforeAnythingChanges) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double reference, x, y;
    const char* reason;
  };
  // NaN and infinity are listed beside the plain bad numbers because a simple comparison such as
  // `x < 0` lets NaN through. The 0.001 mm reference would need about three million nodes on each
  // side, and the last case gives 101 × 100 = 10100 cells.
  for (const Case& c : std::vector<Case>{
           {0, 10, 10, "reference distance must be a finite number above zero"},
           {-1, 10, 10, "reference distance must be a finite number above zero"},
           {kNaN, 10, 10, "reference distance must be a finite number above zero"},
           {kInf, 10, 10, "reference distance must be a finite number above zero"},
           {10, -1, 10, "measuring ranges must be finite numbers not below zero"},
           {10, 10, kInf, "measuring ranges must be finite numbers not below zero"},
           {10, kNaN, 10, "measuring ranges must be finite numbers not below zero"},
           {0.001, 3000, 3000, "calibration grid would have more than 10000 cells"},
           // One row more than the 100 × 100 points the calibration page draws at most.
           {10, 1000, 990, "calibration grid would have more than 10000 cells"},
       }) {
    GridHarness h;
    // This old grid is put in the model only, never in the database. An empty stored() afterwards
    // therefore proves that the refused command wrote nothing, and the comparison with `before`
    // that it left the memory alone.
    h.model.nonlinear_calibration = model::nonlinear_grid_new(0.01, 0.02, 0.02);
    const model::NonlinearCalibration before = *h.model.nonlinear_calibration;
    EXPECT_EQ(error_text(init_nonlinear_configuration(h.context, mm(c.reference), mm(c.x), mm(c.y))),
              std::string("Invalid argument provided to command: ") + c.reason);
    EXPECT_EQ(*h.model.nonlinear_calibration, before);
    EXPECT_FALSE(h.stored());
    EXPECT_TRUE(h.events().empty());
  }
  GridHarness h;  // a zero range is sound: one line of nodes
  // 0 / 10 + 1 = 1 column, beside 20 / 10 + 1 = 3 rows.
  EXPECT_TRUE(init_nonlinear_configuration(h.context, mm(10), mm(20), mm(0)));
  EXPECT_EQ(h.model.nonlinear_calibration->grid.cols(), 1u);
}

TEST(InitNonlinearConfiguration, AFailedWriteKeepsTheOldGrid) {
  GridHarness h;
  h.model.nonlinear_calibration = model::nonlinear_grid_new(0.01, 0.02, 0.02);
  // The set-up itself is valid, so the command passes its checks and fails only when it writes.
  // rfind(text, 0) == 0 tests that the message starts with the text, whatever detail the database
  // adds.
  exec(h.model.db_pool, "drop table nonlinear_planer_setup");
  const auto result = init_nonlinear_configuration(h.context, mm(5), mm(10), mm(10));
  EXPECT_EQ(error_text(result).rfind("Could not access app database: ", 0), 0u) << error_text(result);
  EXPECT_EQ(h.model.nonlinear_calibration->grid.rows(), 3u);
  EXPECT_TRUE(h.events().empty());
}

TEST(ReferencePositionCommands, ChecksInOrder) {
  const char* incomplete = "Operation requires measurement data, but measurement data is not complete";
  const char* missing = "Nonlinear correction required for operation, but was not present";
  GridHarness h;
  // With neither positions nor a grid, the set command complains about the measurement first. The
  // unset command needs no measurement, so it goes straight to the missing grid.
  EXPECT_EQ(error_text(set_nonlinear_planar_reference_pos(h.context, {0}, {0})), incomplete);
  EXPECT_EQ(error_text(unset_nonlinear_planar_reference_pos(h.context, {0}, {0})), missing);
  h.model.linear_positions = {0.001, 0.002};
  EXPECT_EQ(error_text(set_nonlinear_planar_reference_pos(h.context, {0}, {0})), missing);
  h.model.nonlinear_calibration = model::nonlinear_grid_new(0.01, 0.02, 0.02);
  // One absent position of the two is enough to make the measurement incomplete, even with a grid
  // present.
  h.model.linear_positions[1].reset();
  EXPECT_EQ(error_text(set_nonlinear_planar_reference_pos(h.context, {0}, {0})), incomplete);
  EXPECT_TRUE(h.events().empty());
}

TEST(ReferencePositionCommands, WriteTheCellStoreItAndSendThreeEvents) {
  GridHarness h;
  ASSERT_TRUE(init_nonlinear_configuration(h.context, mm(10), mm(20), mm(20)));
  h.model.linear_positions = {0.0101, 0.0202};
  h.model.nonlinear_position = model::PositionPair{0.5, 0.5};  // not recomputed by the commands
  // The arguments are row, then column. The grid is 3 × 3, so {1}, {2} and {0}, {2} both fall in
  // the last column, which the summary below counts as [0,0,2].
  ASSERT_TRUE(set_nonlinear_planar_reference_pos(h.context, {1}, {2}));
  ASSERT_TRUE(set_nonlinear_planar_reference_pos(h.context, {0}, {2}));
  ASSERT_TRUE(set_nonlinear_planar_reference_pos(h.context, {7}, {7}));  // outside: no change, no error
  // One event comes from the set-up and three from each of the three set calls, ten in all. The
  // call outside the grid sends its three as well.
  EXPECT_EQ(h.events(), (Events{"non-linear-correction-updated", "non-linear-correction-updated", "position-updated",
                                "free-measurement-updated", "non-linear-correction-updated", "position-updated",
                                "free-measurement-updated", "non-linear-correction-updated", "position-updated",
                                "free-measurement-updated"}));
  EXPECT_EQ(h.last("non-linear-correction-updated")["countCalibrationPoints"], wire::Json::parse("[0,0,2]"));
  // The 0.5 m put in the model above comes back as 500 mm. Had a command recomputed the corrected
  // position, another value would appear here.
  EXPECT_EQ(h.last("position-updated")["nonlinearCorrectedPositions"], wire::Json::parse("[500.0,500.0]"));
  auto stored = h.stored();
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->cells.size(), 2u);

  ASSERT_TRUE(unset_nonlinear_planar_reference_pos(h.context, {1}, {2}));
  ASSERT_TRUE(unset_nonlinear_planar_reference_pos(h.context, {1}, {2}));  // already absent: fine
  EXPECT_EQ(h.last("non-linear-correction-updated")["countCalibrationPoints"], wire::Json::parse("[0,0,1]"));
  EXPECT_EQ(h.stored()->cells.size(), 1u);
}

TEST(ReferencePositionCommands, AFailedWriteLeavesTheCellAsItWas) {
  GridHarness h;
  ASSERT_TRUE(init_nonlinear_configuration(h.context, mm(10), mm(20), mm(20)));
  h.model.linear_positions = {0.001, 0.002};
  ASSERT_TRUE(set_nonlinear_planar_reference_pos(h.context, {0}, {0}));
  // The cell already holds 0.001 and 0.002, and the positions change before the second attempt. A
  // value written to memory ahead of the failing store would therefore show up as a difference
  // from `before`.
  const model::NonlinearCalibration before = *h.model.nonlinear_calibration;
  const std::size_t sent = h.events().size();
  // Only the table of cells goes; the set-up was stored earlier and the grid stays in memory, so
  // both commands get as far as their write.
  exec(h.model.db_pool, "drop table nonlinear_planer_calibration");
  h.model.linear_positions = {0.003, 0.004};
  EXPECT_EQ(error_text(set_nonlinear_planar_reference_pos(h.context, {0}, {0})).rfind("Could not access app database: ", 0), 0u);
  EXPECT_EQ(error_text(unset_nonlinear_planar_reference_pos(h.context, {0}, {0})).rfind("Could not access app database: ", 0), 0u);
  EXPECT_EQ(*h.model.nonlinear_calibration, before);
  EXPECT_EQ(h.events().size(), sent);
}

TEST(ReferencePositionCommands, TheFirstFailingEmitEndsTheSequence) {
  GridHarness h("position-updated");
  // The set-up does not send the failing event, so it still succeeds and leaves one event in the
  // list.
  ASSERT_TRUE(init_nonlinear_configuration(h.context, mm(10), mm(20), mm(20)));
  h.model.linear_positions = {0.001, 0.002};
  ASSERT_FALSE(set_nonlinear_planar_reference_pos(h.context, {0}, {0}));
  // The fixture lists the refused event too. The free-measurement event is missing because the
  // command returns at the first failure.
  EXPECT_EQ(h.events(), (Events{"non-linear-correction-updated", "non-linear-correction-updated", "position-updated"}));
  EXPECT_TRUE(h.model.nonlinear_calibration->grid.get(0, 0)->has_value());  // stored, so kept
}

}  // namespace
}  // namespace tabulon::commands
