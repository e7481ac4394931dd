// The commands that show a file dialog, driven through a scripted chooser: gage calibration export
// and import, and the CSV record. What the dialog is asked, what lands on disk, the refusals, and
// that neither the model nor the database changes when an import fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "application_db/axis_configuration_store.h"
#include "application_db/db_fixture.h"
#include "commands/calibration_file_commands.h"
#include "commands/command_texts.h"
#include "commands/record_commands.h"
#include "model/import_export/gage_calibration_reader.h"
#include "model/import_export/gage_calibration_writer.h"
#include "scripted_file_dialogs.h"
#include "support/model_events_fixture.h"

namespace tabulon::commands {
namespace {

using tabulon::commands::testing::error_text;

namespace fs = std::filesystem;
using application_db::testing::exec;
using application_db::testing::open_migrated;
using application_db::testing::rows;
using tabulon::testing::TempDir;
using Events = std::vector<std::string>;

// Points HOME and XDG_CONFIG_HOME at temporary folders for one test.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because setenv may invalidate the
  // pointer getenv returned. Only the pointer to the name is kept, so the name must outlive the
  // object; the callers pass string literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Neither copied nor moved: a second object with the same saved value would restore the variable
  // twice, and the first restore would come while the test still needs the temporary one.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv(ScopedEnv&&) = delete;
  ScopedEnv& operator=(ScopedEnv&&) = delete;
  // A variable that did not exist before is removed again rather than set to an empty text, which
  // a reader of the environment could tell apart. Nested objects for the same name undo each other
  // correctly because they are destroyed in reverse order.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty means the variable was not set at all; a variable set to an empty text is held as an
  // empty string.
  std::optional<std::string> old_;
};

// The model sits behind the lock of a shared ModelState, as the commands under test expect, and
// the dialogs answer from a script. The order of the members matters: the folder comes first
// because the home path and both environment variables are built from it, and the thread comes
// last. The constructor body runs after all of them, so the environment already points at the
// temporary folders when the database is opened.
struct FileHarness : tabulon::testing::ModelEventsFixture {
  FileHarness() {
    state->lock()->db_pool = open_migrated(dir / "app.db");
    // Contexts built by context_from carry a null model pointer, so the commands have to find the
    // model and the dialogs through what is managed here.
    app.state->manage<ModelState>(state);
    app.state->manage<platform::FileDialogs>(dialogs);
    // Only the home folder is made. Its documents folder stays absent, which lets the record tests
    // see that the command creates the folder it needs.
    fs::create_directories(home);
  }

  // The label is what the dialog should later report as its owner window. Each window is allocated
  // on its own, so its address stays the same when the vector grows and contexts made earlier
  // remain usable.
  CommandContext context_from(const char* label) {
    windows.push_back(std::make_unique<CallingWindow>(CallingWindow{label}));
    return CommandContext{"test", app, *windows.back(), nullptr};
  }
  // One text per row with the columns joined by a bar, for example "1|0.0|0.0|1.0001". Axis 1 is x
  // and axis 2 is y.
  std::vector<std::string> stored_axes() const {
    return rows(pool(), "select axis, offset, datum_preset, scale from axis_configurations order by axis");
  }
  // The set-up row comes first and the cells follow in grid order, so a calibration with two
  // filled cells gives three texts.
  std::vector<std::string> stored_grid() const {
    auto setup = rows(pool(), "select * from nonlinear_planer_setup");
    auto cells = rows(pool(), "select * from nonlinear_planer_calibration order by x_index, y_index");
    setup.insert(setup.end(), cells.begin(), cells.end());
    return setup;
  }
  // The lock is held just for this expression and the pool is returned by value. The tests read
  // the stored rows before they take a lock of their own, or after they have let it go, since this
  // call needs the lock too.
  application_db::DbPool pool() const { return state->lock()->db_pool; }

  // While the dialog is open, another command changes the model. A dialog opened under the model
  // lock would keep that command waiting for good: after `wait` the test fails with a message
  // instead, and the change is made once the command lets the lock go.
  void change_model_while_open(std::function<void(model::Model&)> change,
                               std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    // The script runs this while the command waits for its answer, which is the moment an
    // operator's other windows could send commands.
    dialogs->while_open([this, change = std::move(change), wait] {
      // Shared with the thread because the wait below can time out: this callback then returns
      // while the thread is still blocked, and the promise must survive until the thread sets it.
      auto changed = std::make_shared<std::promise<void>>();
      std::future<void> done = changed->get_future();
      // Kept in the harness rather than in the callback. A local jthread would be joined when the
      // callback ends, and with the lock held by the command that join would not return.
      other_command = std::jthread([this, change, changed] {
        // The temporary lock ends with this statement, so the model is free again before the
        // promise reports the change as made.
        change(*state->lock());
        changed->set_value();
      });
      // Returns as soon as the change is made, so a passing test does not spend the whole wait. On
      // a timeout the failure is a non-fatal one: the callback returns, the command finishes and
      // releases the lock, and the blocked thread can complete.
      if (done.wait_for(wait) != std::future_status::ready) {
        ADD_FAILURE() << "the dialog is open while the command holds the model lock";
      }
    });
  }

  // Declared before everything that uses its path, and therefore destroyed after the environment
  // variables have been restored.
  TempDir dir;
  fs::path home = dir / "home";
  ScopedEnv home_env{"HOME", home.string()};
  // The config folder is named but not created. Without a user-dirs file in it the documents
  // folder falls back to the one under HOME; a test that wants another folder writes the file
  // itself.
  ScopedEnv config_env{"XDG_CONFIG_HOME", (dir / "config").string()};
  std::shared_ptr<ModelState> state = std::make_shared<ModelState>();
  std::shared_ptr<testing::ScriptedFileDialogs> dialogs = std::make_shared<testing::ScriptedFileDialogs>();
  std::vector<std::unique_ptr<CallingWindow>> windows;
  std::jthread other_command;  // last: joined before the model goes
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// text, so comparisons with expected content fail instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Files the atomic writer would have left behind: hidden names beside the target.
long temporary_files(const fs::path& folder) {
  long count = 0;
  // Adds one for each name that starts with a dot. It looks at the folder itself and not at the
  // folders below it, and throws if the folder does not exist.
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().starts_with(".");
  return count;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// command may read it at once. Existing content is discarded; the folder must already exist.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }


// Scales 1.0001 and 0.9998, a 3 × 2 grid of 10 mm with two filled cells.
void give_calibration(model::Model& m) {
  m.x_axis_configuration.scale = 1.0001;
  // The offset, the pivot distance and the datum preset have no place in the exported file. They
  // are given values here so that the import test can see them being cleared.
  m.x_axis_configuration.offset = 0.003;
  m.x_axis_configuration.angle_gage_pivot_distance = 0.01;
  m.y_axis_configuration.scale = 0.9998;
  m.y_axis_configuration.datum_preset = 0.004;
  // Distances are in metres: a pitch of 0.01, an x range of 0.02 and a y range of 0.01. That gives
  // 0.02 / 0.01 + 1 = 3 positions along x and 0.01 / 0.01 + 1 = 2 along y.
  m.nonlinear_calibration = model::nonlinear_grid_new(0.01, 0.02, 0.01);
  // The first index counts along x and the second along y. Cell (0, 1) nominally lies at x 0, y 10
  // mm and is measured here at 0.1 and 10.2 mm; the four cells not set stay empty.
  m.nonlinear_calibration->grid.set(0, 1, model::CalibrationPoint{0.0001, 0.0102});
  m.nonlinear_calibration->grid.set(2, 0, model::CalibrationPoint{0.0199, -0.0001});
}

TEST(ExportGageCalibration, WritesTheChosenFileAndAsksTheDialogAsSpecified) {
  FileHarness h;
  give_calibration(*h.state->lock());
  const fs::path target = h.dir / "out.orvekc2d";
  // The target exists already, so the export has to replace a file and not just create one.
  write_file(target, "old content that is longer than nothing");
  h.dialogs->choose(target);
  CommandContext context = h.context_from("main");
  // The second export in the message runs only when the first has failed. On success the dialog
  // has therefore been asked once, which the count below relies on.
  ASSERT_TRUE(export_gage_calibration(context)) << error_text(export_gage_calibration(context));

  const std::string text = read_file(target);
  // rfind with position 0 can match only at the start, so it serves as a "starts with" test. The
  // scales are plain factors and the lengths are in millimetres: the pitch of 0.01 m appears as
  // 10.0 and the x range of 0.02 m as 20.0.
  EXPECT_EQ(text.rfind("{\n  \"linear_scale_x\": 1.0001,\n  \"linear_scale_y\": 0.9998,\n"
                       "  \"reference_distance\": 10.0,\n  \"x_range\": 20.0,\n  \"y_range\": 10.0,\n",
                       0),
            0u)
      << text;
  // The cells are written x position by x position, at index x * cols + y. With two columns, index
  // 0 is the empty cell (0, 0), index 1 is the filled cell (0, 1) and index 2 is the empty cell
  // (1, 0). 0.0102 times 1000 is not exactly 10.2 in a double, hence the long last digits.
  EXPECT_NE(text.find("    \"cols\": 2,\n    \"data\": [\n      null,\n      {\n        \"x\": 0.1,\n"
                      "        \"y\": 10.200000000000001\n      },\n      null,\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(temporary_files(h.dir.path()), 0);

  ASSERT_EQ(h.dialogs->asked().size(), 1u);
  const auto& asked = h.dialogs->asked()[0];
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.options.title, "Gage Calibration export");
  // The proposed name holds the current date, so its shape is checked and not its value.
  EXPECT_TRUE(std::regex_match(asked.options.default_name,
                               std::regex(R"(Gage 2D Calibration \d{4}-\d{2}-\d{2}\.orvekc2d)")))
      << asked.options.default_name;
  ASSERT_EQ(asked.options.filters.size(), 1u);
  EXPECT_EQ(asked.options.filters[0].name, "ORVEK 2D Calibration File");
  EXPECT_EQ(asked.options.filters[0].extensions, std::vector<std::string>{"orvekc2d"});
  // With no user-dirs file present, the documents folder is taken from the HOME of the harness.
  EXPECT_EQ(asked.options.start_folder, h.home / "Documents");
  EXPECT_EQ(asked.options.owner_window, "main");
  // Exporting reads the model and leaves it as it is, so the pages have nothing to be told.
  EXPECT_TRUE(h.events().empty());
}

TEST(ExportGageCalibration, RefusalsAndACancelledDialog) {
  FileHarness h;
  CommandContext main = h.context_from("main");
  // The missing calibration is found before any dialog opens, as the empty list of questions below
  // shows; the operator is not asked for a file that could not be written.
  EXPECT_EQ(error_text(export_gage_calibration(main)),
            "Nonlinear correction required for operation, but was not present");
  EXPECT_TRUE(h.dialogs->asked().empty());

  give_calibration(*h.state->lock());
  // Closing the dialog without a choice counts as success, not as an error.
  h.dialogs->cancel();
  EXPECT_TRUE(export_gage_calibration(main));
  h.dialogs->answer_not_local();
  EXPECT_EQ(error_text(export_gage_calibration(main)),
            "File path not in the expected format: Calibration Data can only be saved to a local directory on this "
            "version");
  // The folder of the chosen path does not exist. Just the beginning of the message is compared,
  // which leaves whatever follows the system error open.
  h.dialogs->choose(h.dir / "missing folder" / "out.orvekc2d");
  EXPECT_EQ(error_text(export_gage_calibration(main)).rfind(
                "File I/O error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }", 0),
            0u);
  EXPECT_EQ(temporary_files(h.dir.path()), 0);
}

TEST(ExportGageCalibration, TheDialogIsOpenWithoutTheModelLock) {
  FileHarness h;
  give_calibration(*h.state->lock());
  h.dialogs->choose(h.dir / "out.orvekc2d");
  // The scripted change needs the model lock. It can finish while the dialog is open only if the
  // command copied what it needs and released the lock first.
  h.change_model_while_open([](model::Model& m) { m.units = messages::Units::Inches1Dp; });
  CommandContext main = h.context_from("main");
  EXPECT_TRUE(export_gage_calibration(main));
  // No join is needed here: when the test passes, the dialog answered only after the change had
  // been reported as made.
  EXPECT_EQ(h.state->lock()->units, messages::Units::Inches1Dp);
}

// Checks the harness itself. A command that broke the locking rule would otherwise deadlock the
// test run, so the guard must turn that into a failure with a message.
TEST(FileDialogLockGuard, ADialogOpenedUnderTheModelLockFailsTheTestInsteadOfHanging) {
  FileHarness h;
  // This test waits for the timeout on purpose, so the wait is cut from five seconds to 50
  // milliseconds.
  h.change_model_while_open([](model::Model& m) { m.units = messages::Units::Inches1Dp; },
                            std::chrono::milliseconds(50));
  // Expects exactly the failure the guard reports and keeps it from failing this test. The lock is
  // held for the length of the inner block, so the other thread is blocked while the dialog is
  // open and gets the lock once the block ends.
  EXPECT_NONFATAL_FAILURE(
      {
        auto held = h.state->lock();
        (void)h.dialogs->save_file({});
      },
      "the dialog is open while the command holds the model lock");
  // The change is made some time after the lock was released. Without the join the next line could
  // read the old units.
  h.other_command.join();
  EXPECT_EQ(h.state->lock()->units, messages::Units::Inches1Dp);
}

TEST(ExportGageCalibration, TheStartFolderFollowsTheUserDirsFile) {
  FileHarness h;
  give_calibration(*h.state->lock());
  fs::create_directories(h.dir / "config");
  write_file(h.dir / "config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  // A cancelled dialog is enough, because the folder is part of the question and not of the
  // answer.
  h.dialogs->cancel();
  CommandContext main = h.context_from("main");
  ASSERT_TRUE(export_gage_calibration(main));
  // $HOME inside the file stands for the HOME of the harness, so "$HOME/Papers" becomes the Papers
  // folder below it.
  EXPECT_EQ(h.dialogs->asked().at(0).options.start_folder, h.home / "Papers");
}

TEST(ImportGageCalibration, AnExportReadBackReplacesTheCorrections) {
  FileHarness h;
  give_calibration(*h.state->lock());
  const fs::path file = h.dir / "cal.orvekc2d";
  h.dialogs->choose(file);
  CommandContext main = h.context_from("main");
  ASSERT_TRUE(export_gage_calibration(main));
  // Copied before the model is overwritten, as the grid size to compare with after the import.
  const model::NonlinearCalibration exported = *h.state->lock()->nonlinear_calibration;
  {
    auto m = h.state->lock();
    // Everything the import should replace now differs from the file: another grid and an x scale
    // of 2.0. If the import did nothing, the checks below would fail.
    m->nonlinear_calibration = model::nonlinear_grid_new(0.05, 0.05, 0.05);
    m->x_axis_configuration.scale = 2.0;
    m->linear_positions = {0.001, 0.002};
  }

  h.dialogs->choose(file);
  ASSERT_TRUE(import_gage_calibration(main)) << error_text(import_gage_calibration(main));
  // The export asked the first question, so the import's own is the last one in the list.
  EXPECT_FALSE(h.dialogs->asked().back().save);
  EXPECT_EQ(h.dialogs->asked().back().options.title, "Gage Calibration import");
  EXPECT_TRUE(h.dialogs->asked().back().options.default_name.empty());
  EXPECT_EQ(h.dialogs->asked().back().options.owner_window, "main");
  {
    // The block ends the lock before the stored rows are read, since reading them takes the lock
    // for the pool.
    auto m = h.state->lock();
    // Compared exactly: a scale is written and read without a change of unit, and the text of a
    // double reads back as the same double.
    EXPECT_EQ(m->x_axis_configuration.scale, 1.0001);
    EXPECT_EQ(m->y_axis_configuration.scale, 0.9998);
    // The file holds one scale per axis and nothing else about it. The import replaces the whole
    // axis configuration, so the offset, the datum preset and the pivot distance return to their
    // empty values.
    EXPECT_EQ(m->x_axis_configuration.offset, 0.0);
    EXPECT_EQ(m->y_axis_configuration.datum_preset, 0.0);
    EXPECT_FALSE(m->x_axis_configuration.angle_gage_pivot_distance);
    ASSERT_TRUE(m->nonlinear_calibration);
    const auto& grid = m->nonlinear_calibration->grid;
    ASSERT_EQ(grid.rows(), exported.grid.rows());
    ASSERT_EQ(grid.cols(), exported.grid.cols());
    // Points pass from metres to millimetres and back, which may alter the last bits, so a tiny
    // tolerance is allowed here.
    EXPECT_NEAR(grid.get(0, 1)->value().second, 0.0102, 1e-15);
    EXPECT_NEAR(grid.get(2, 0)->value().first, 0.0199, 1e-15);
    EXPECT_FALSE(grid.get(1, 1)->has_value());
    EXPECT_EQ(m->linear_positions[0], 0.001);  // positions wait for the next reading
  }
  // One event for each axis and one for the grid, in this order. The export before it added none.
  EXPECT_EQ(h.events(),
            (Events{"x-linear-correction-updated", "y-linear-correction-updated", "non-linear-correction-updated"}));
  EXPECT_EQ(h.stored_axes(), (std::vector<std::string>{"1|0.0|0.0|1.0001", "2|0.0|0.0|0.9998"}));
  const auto grid = h.stored_grid();
  // One set-up row and one row for each of the two filled cells; empty cells are not stored. The
  // set-up is kept in millimetres, so the pitch of 0.01 m is stored as 10.0.
  ASSERT_EQ(grid.size(), 3u);
  EXPECT_EQ(grid[0], "1|10.0|20.0|10.0");
}

TEST(ImportGageCalibration, ARefusedFileChangesNothing) {
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  };
  // Scales of 3 are within the accepted range and differ from the model's 1.0001, so a file
  // applied halfway would show up in the comparison.
  const std::string head = R"({"linear_scale_x":3,"linear_scale_y":3,)";
  // The cases fail at successive stages: decoding, parsing, then the range checks. Columns count
  // from 1. The shared head is 39 characters and the reference distance key with its colon takes
  // 21, so null fills columns 61 to 64 and the error names 64. The calibration points may be an
  // object or an array of column count and data. In the large grid, 3000 / 0.001 gives about three
  // million positions along each axis, far above 10000 cells.
  const std::vector<Case> cases{
      {"not UTF-8", head + "\"reference_distance\":\xff}",
       "File I/O error: stream did not contain valid UTF-8"},
      {"a point key given twice",
       head + R"("reference_distance":10,"x_range":0,"y_range":0,"calibration_points":{"cols":1,"data":[{"x":1,"x":2,"y":3}]}})",
       "Could not serialize or deserialize data: Error(\"duplicate field `x`\", line: 1, column: 136)"},
      {"a point of three numbers",
       head + R"("reference_distance":10,"x_range":0,"y_range":0,"calibration_points":{"cols":1,"data":[[1,2,3]]}})",
       "Could not serialize or deserialize data: Error(\"trailing characters\", line: 1, column: 132)"},
      {"null for a number", head + R"("reference_distance":null,"x_range":0,"y_range":0,"calibration_points":[0,[]]})",
       "Could not serialize or deserialize data: Error(\"invalid type: unit value, expected f64\", line: 1, column: 64)"},
      {"text after the end", head + R"("reference_distance":10,"x_range":0,"y_range":0,"calibration_points":[0,[]]} })",
       "Could not serialize or deserialize data: Error(\"trailing characters\", line: 1, column: 117)"},
      {"a reference distance of zero",
       head + R"("reference_distance":0,"x_range":0,"y_range":0,"calibration_points":[0,[]]})",
       "Invalid argument provided to command: reference distance must be a finite number above zero"},
      {"a grid too large to hold",
       head + R"("reference_distance":0.001,"x_range":3000,"y_range":3000,"calibration_points":[0,[]]})",
       "Invalid argument provided to command: calibration grid would have more than 10000 cells"},
      {"a linear scale of zero",
       R"({"linear_scale_x":0,"linear_scale_y":1,"reference_distance":10,"x_range":0,"y_range":0,"calibration_points":[0,[]]})",
       "Invalid argument provided to command: linear scale must lie from 0.1 to 10, or from -10 to -0.1"},
      {"a linear scale that overflows every position",
       R"({"linear_scale_x":1,"linear_scale_y":-1e308,"reference_distance":10,"x_range":0,"y_range":0,"calibration_points":[0,[]]})",
       "Invalid argument provided to command: linear scale must lie from 0.1 to 10, or from -10 to -0.1"},
      {"a cell far outside its grid",
       head + R"("reference_distance":10,"x_range":10,"y_range":0,"calibration_points":[1,[null,{"x":1e308,"y":0}]]})",
       "Invalid argument provided to command: calibration point is not finite or lies more than ten grid sizes "
       "outside the grid"},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case, so events or changes of one refused file cannot hide or cause
    // those of the next.
    FileHarness h;
    give_calibration(*h.state->lock());
    const model::LinearAxisConfiguration stored_x = h.state->lock()->x_axis_configuration;
    // Gives the database a row to protect. With an empty table the check would not notice an
    // import that overwrote or removed what was stored.
    ASSERT_TRUE(application_db::save_axis_configuration(h.pool(), 1, stored_x));
    const auto axes_before = h.stored_axes();
    // Copies just the two parts compared later. The lambda confines the lock to the copying, so
    // the command can take it afterwards.
    const model::Model before = [&] {
      auto m = h.state->lock();
      model::Model copy;
      copy.x_axis_configuration = m->x_axis_configuration;
      copy.nonlinear_calibration = m->nonlinear_calibration;
      return copy;
    }();
    write_file(h.dir / "in.orvekc2d", c.content);
    h.dialogs->choose(h.dir / "in.orvekc2d");
    CommandContext main = h.context_from("main");
    EXPECT_EQ(error_text(import_gage_calibration(main)), c.error) << c.what;
    // Read before the lock below is taken, because reading the rows needs the lock for the pool.
    EXPECT_EQ(h.stored_axes(), axes_before) << c.what;
    auto m = h.state->lock();
    EXPECT_EQ(m->x_axis_configuration, before.x_axis_configuration) << c.what;
    EXPECT_EQ(m->nonlinear_calibration, before.nonlinear_calibration) << c.what;
    EXPECT_TRUE(h.events().empty()) << c.what;
  }
}

TEST(ImportGageCalibration, AFailingDatabaseLeavesModelAndRowsUnchanged) {
  FileHarness h;
  give_calibration(*h.state->lock());
  const model::LinearAxisConfiguration stored_x = h.state->lock()->x_axis_configuration;
  ASSERT_TRUE(application_db::save_axis_configuration(h.pool(), 1, stored_x));
  const auto axes_before = h.stored_axes();
  const fs::path file = h.dir / "cal.orvekc2d";
  h.dialogs->choose(file);
  CommandContext main = h.context_from("main");
  ASSERT_TRUE(export_gage_calibration(main));
  // The calibration is the last of the three writes: the axis rows written before it roll back.
  exec(h.pool(), "drop table nonlinear_planer_calibration");
  // Changed in memory only. The file holds 1.0001, so the value 5.0 surviving the import shows
  // that the model was not touched.
  h.state->lock()->x_axis_configuration.scale = 5.0;
  h.dialogs->choose(file);
  const auto result = import_gage_calibration(main);
  EXPECT_EQ(error_text(result).rfind("Could not access app database: ", 0), 0u) << error_text(result);
  // The database is written first and the model changes only after that has succeeded; otherwise
  // the two would disagree after a failure.
  EXPECT_EQ(h.state->lock()->x_axis_configuration.scale, 5.0);
  EXPECT_EQ(h.stored_axes(), axes_before);
  EXPECT_TRUE(h.events().empty());
}

TEST(ImportGageCalibration, RefusalsAndACancelledDialog) {
  FileHarness h;
  CommandContext main = h.context_from("main");
  h.dialogs->cancel();
  EXPECT_TRUE(import_gage_calibration(main));
  h.dialogs->answer_not_local();
  EXPECT_EQ(error_text(import_gage_calibration(main)),
            "File path not in the expected format: Calibration Data can only be loaded from a local file on this "
            "version");
  h.dialogs->choose(h.dir / "absent.orvekc2d");
  EXPECT_EQ(error_text(import_gage_calibration(main)).rfind("File I/O error: Os { code: 2, kind: NotFound", 0), 0u);
  // None of the three attempts reached the point of giving the model a calibration.
  EXPECT_FALSE(h.state->lock()->nonlinear_calibration);
  EXPECT_TRUE(h.events().empty());
}

TEST(ImportGageCalibration, ReadsOnlyARegularFileWithinTheLargestCalibrationsSize) {
  FileHarness h;
  give_calibration(*h.state->lock());
  const fs::path exported = h.dir / "cal.orvekc2d";
  h.dialogs->choose(exported);
  CommandContext main = h.context_from("main");
  ASSERT_TRUE(export_gage_calibration(main));

  // A link is followed to what it names: a link to a calibration reads the calibration.
  fs::create_symlink(exported, h.dir / "link.orvekc2d");
  h.dialogs->choose(h.dir / "link.orvekc2d");
  // This import succeeds and sends its events, which is why the count to compare with is taken
  // further down and not assumed to be zero.
  EXPECT_TRUE(import_gage_calibration(main)) << error_text(import_gage_calibration(main));

  // An endless device, a pipe without a writer (it would block the command until one comes), a
  // file one byte beyond the bound (sparse: it takes no disk) and a folder.
  fs::create_symlink("/dev/zero", h.dir / "zero.orvekc2d");
  ASSERT_EQ(::mkfifo((h.dir / "pipe.orvekc2d").c_str(), 0600), 0);
  fs::path large = h.dir / "large.orvekc2d";
  write_file(large, "");
  // Extends the empty file to its new length without writing the bytes. The bound is 4194304
  // bytes, 4 * 1024 * 1024, and the file is one byte longer.
  fs::resize_file(large, model::kMaxGageCalibrationFileBytes + 1);
  fs::create_directory(h.dir / "folder.orvekc2d");
  const std::vector<std::pair<std::string, std::string>> refused{
      {"zero.orvekc2d", "not a regular file"},
      {"pipe.orvekc2d", "not a regular file"},
      {"large.orvekc2d", "file is larger than 4194304 bytes, more than any gage calibration needs"},
      {"folder.orvekc2d", "Is a directory"},
  };
  const std::size_t events_before = h.events().size();
  for (const auto& [name, reason] : refused) {
    h.dialogs->choose(h.dir / name);
    const std::string text = error_text(import_gage_calibration(main));
    // Each refusal is a file error with its own reason; the wording in between is left open. For
    // the pipe and the endless device, the test finishing at all is part of the result.
    EXPECT_EQ(text.rfind("File I/O error: ", 0), 0u) << name << ": " << text;
    EXPECT_NE(text.find(reason), std::string::npos) << name << ": " << text;
  }
  EXPECT_EQ(h.events().size(), events_before);
}

TEST(ImportGageCalibration, AnOperatorWhoLoggedOutMeanwhileIsRefused) {
  FileHarness h;
  give_calibration(*h.state->lock());
  const fs::path file = h.dir / "cal.orvekc2d";
  h.dialogs->choose(file);
  CommandContext main = h.context_from("main");
  ASSERT_TRUE(export_gage_calibration(main));
  {
    auto m = h.state->lock();
    m->user_management_enabled = true;
    // An administrator is logged in when the command starts, so the refusal below can come only
    // from what happens while the dialog is open.
    m->current_user = messages::User{"ann", "", messages::UserRole::Admin};
    m->x_axis_configuration.scale = 5.0;
  }
  h.dialogs->choose(file);
  // The logout takes place between the question and the answer. The role must be checked again
  // after the dialog, or the import would run without a user who is entitled to it.
  h.change_model_while_open([](model::Model& m) { m.current_user.reset(); });
  CommandContext real{"import_gage_calibration", h.app, *h.windows.back(), nullptr};
  real.access = Access::Administrator;  // as its row says, and as the dispatcher hands it on
  // The message is that of a missing role, and the scale of 5.0 shows that the chosen file was not
  // applied.
  EXPECT_EQ(error_text(import_gage_calibration(real)),
            "Current user does not have sufficient role to perform this operation");
  EXPECT_EQ(h.state->lock()->x_axis_configuration.scale, 5.0);
}

TEST(RecordMeasurementsToCsv, WritesTheRecordIntoTheChosenFile) {
  FileHarness h;
  {
    auto m = h.state->lock();
    m->current_user = messages::User{"Ann", "", messages::UserRole::User};
    m->units = messages::Units::Inches3Dp;  // no effect on the file
    // 0.0125 m and -0.25 m appear in the file as 12.50 and -250.00, in millimetres with two
    // decimals whatever the display units are.
    m->recorded_measurements.add(model::recorded::Point{{"Point", model::Uuid{}}, {0.0125, -0.25}});
  }
  const fs::path records = h.home / "Documents" / "Teravane X-Y";
  const fs::path target = h.dir / "record.csv";
  write_file(target, "an older record\n");
  h.dialogs->choose(target);
  CommandContext main = h.context_from("main");
  const auto result = record_measurements_to_csv(main);
  ASSERT_TRUE(result) << error_text(result);
  // The command returns the path it wrote, so the caller can name the file. An empty optional is
  // the answer for a cancelled dialog.
  EXPECT_EQ(*result, std::optional<std::string>(target.string()));

  const std::string text = read_file(target);
  // The line break in front requires at least one line before the row with date, time and
  // operator. The time is written with hyphens, as in the proposed file name.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\d{4}-\d{2}-\d{2},\d{2}-\d{2}-\d{2},Ann,Free Measurement,)")))
      << text;
  EXPECT_NE(text.find("\nPoint,Point,12.50,-250.00,,,,,,,,,,,,\n"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');

  ASSERT_EQ(h.dialogs->asked().size(), 1u);
  const auto& options = h.dialogs->asked()[0].options;
  EXPECT_TRUE(h.dialogs->asked()[0].save);
  EXPECT_EQ(options.title, "Record Part");
  EXPECT_EQ(options.filters.at(0).name, "CSV Records");
  EXPECT_EQ(options.filters.at(0).extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(options.start_folder, records);
  EXPECT_EQ(options.owner_window, "main");
  EXPECT_TRUE(std::regex_match(options.default_name,
                               std::regex(R"(Free Measurements \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.csv)")))
      << options.default_name;
  // The harness made just the home folder, so the command created this one for the dialog to start
  // in.
  EXPECT_TRUE(fs::is_directory(records));
}

// A station's folder of records may hold a link to a shared file ("today-link.csv" naming
// "share/today.csv"): the record goes into the file the link names, whole, and the link stays.
struct LinkedRecord {
  // Holds a reference, so the harness must outlive this object. The paths are initialised before
  // the body runs and depend on the harness being declared first.
  explicit LinkedRecord(FileHarness& harness) : h(harness) {
    fs::create_directories(records);
    fs::create_directories(share);
    write_file(share / "today.csv", "yesterday's record\n");
    // Differs from the 0644 expected for a new file, so the test can tell permissions that were
    // kept from permissions newly given.
    fs::permissions(share / "today.csv", fs::perms(0640));
    h.state->lock()->recorded_measurements.add(model::recorded::Point{{"Point", model::Uuid{}}, {0.0125, -0.25}});
  }
  // Saves onto `link`; the link must be as it was, and no temporary file left in either folder.
  std::string save_onto(const fs::path& link, const std::string& context) {
    // Read before the save. Afterwards the overload with an error code is used, so a link replaced
    // by a plain file gives a failed comparison with a message and not an exception.
    const fs::path named = fs::read_symlink(link);
    h.dialogs->choose(link);
    CommandContext main = h.context_from("main");
    const auto result = record_measurements_to_csv(main);
    std::error_code not_a_link;
    EXPECT_EQ(fs::read_symlink(link, not_a_link), named) << context << ": " << not_a_link.message();
    // Both folders are checked, since a temporary file could be placed beside the link or beside
    // the file it names.
    EXPECT_EQ(temporary_files(records), 0) << context;
    EXPECT_EQ(temporary_files(share), 0) << context;
    if (result) {
      // The path reported is the link the operator chose, not the file it leads to.
      EXPECT_EQ(*result, std::optional<std::string>(link.string())) << context;
    }
    // Gives "<success>" when the save succeeded, so a caller can compare both outcomes as text.
    return error_text(result);
  }
  static bool holds_the_record(const fs::path& file) {
    return read_file(file).find("\nPoint,Point,12.50,-250.00,") != std::string::npos;
  }

  FileHarness& h;
  fs::path records = h.dir / "records";
  fs::path share = h.dir / "share";
  fs::path link = records / "today-link.csv";
};

TEST(RecordMeasurementsToCsv, SavedOntoALinkTheFileItNamesIsWrittenAndTheLinkStays) {
  struct Case {
    const char* name;
    std::function<void(LinkedRecord&)> make_links;
    const char* written;  // in share/
  };
  // A relative link is read from the folder that holds it: "../share/today.csv" in the records
  // folder leads to today.csv in the share folder. The last case names a file that does not exist
  // yet, which is allowed as long as its folder does.
  const std::vector<Case> cases{
      {"relative link", [](LinkedRecord& r) { fs::create_symlink("../share/today.csv", r.link); }, "today.csv"},
      {"absolute link", [](LinkedRecord& r) { fs::create_symlink(r.share / "today.csv", r.link); }, "today.csv"},
      {"link to a link, each read from its own folder",
       [](LinkedRecord& r) {
         fs::create_symlink("../share/today.csv", r.share / "latest.csv");
         fs::create_symlink(r.share / "latest.csv", r.link);
       },
       "today.csv"},
      {"link to a file not there yet", [](LinkedRecord& r) { fs::create_symlink("../share/new.csv", r.link); },
       "new.csv"},
  };
  for (const Case& c : cases) {
    FileHarness h;
    LinkedRecord r(h);
    c.make_links(r);
    EXPECT_EQ(r.save_onto(r.link, c.name), "<success>") << c.name;
    const fs::path written = r.share / c.written;
    // symlink_status does not follow links, so the written path must be a plain file itself and
    // not another link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << c.name;
    EXPECT_TRUE(LinkedRecord::holds_the_record(written)) << c.name << ": " << read_file(written);
    // A file replaced keeps its permissions; a new one gets the usual ones.
    EXPECT_EQ(fs::status(written).permissions(), fs::perms(c.written == std::string("new.csv") ? 0644 : 0640))
        << c.name;
  }
}

TEST(RecordMeasurementsToCsv, ALinkThatLeadsNowhereWritableIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(LinkedRecord&)> make_links;
    const char* reason;
  };
  // Each link leads to something a record cannot go into: a circle of two links, a folder, a pipe,
  // and a path whose folder is missing. The reason is the part of the message that tells them
  // apart.
  const std::vector<Case> cases{
      {"links that name each other",
       [](LinkedRecord& r) {
         fs::create_symlink("loop-b.csv", r.link);
         fs::create_symlink("today-link.csv", r.records / "loop-b.csv");
       },
       "Too many levels of symbolic links"},
      {"link to a folder", [](LinkedRecord& r) { fs::create_symlink("../share", r.link); }, "Is a directory"},
      {"link to a pipe",
       [](LinkedRecord& r) {
         ASSERT_EQ(::mkfifo((r.share / "pipe.csv").c_str(), 0600), 0);
         fs::create_symlink("../share/pipe.csv", r.link);
       },
       "not a regular file"},
      {"link into a folder that is not there",
       [](LinkedRecord& r) { fs::create_symlink("../nowhere/today.csv", r.link); }, "No such file or directory"},
  };
  for (const Case& c : cases) {
    FileHarness h;
    LinkedRecord r(h);
    c.make_links(r);
    const std::string text = r.save_onto(r.link, c.name);
    EXPECT_EQ(text.rfind("File I/O error: ", 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    // The neighbouring record keeps its text in every case, including the one where the link names
    // the folder it lies in.
    EXPECT_EQ(read_file(r.share / "today.csv"), "yesterday's record\n") << c.name;
    // A pipe is not replaced by a plain file.
    const fs::path pipe = r.share / "pipe.csv";
    // Just one case makes a pipe. Its type is read without opening it, because opening a pipe that
    // has no writer would block the test.
    if (fs::exists(fs::symlink_status(pipe))) {
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe))) << c.name;
    }
  }
}

TEST(RecordMeasurementsToCsv, CancelledAndNotLocal) {
  FileHarness h;
  CommandContext main = h.context_from("main");
  h.dialogs->cancel();
  const auto cancelled = record_measurements_to_csv(main);
  ASSERT_TRUE(cancelled);
  // Success without a path: the caller can tell a cancelled dialog from a written file and from an
  // error.
  EXPECT_EQ(*cancelled, std::nullopt);
  EXPECT_TRUE(fs::is_directory(h.home / "Documents" / "Teravane X-Y"));  // made before the dialog

  h.dialogs->answer_not_local();
  EXPECT_EQ(error_text(record_measurements_to_csv(main)),
            "File path not in the expected format: Measurement records can only be saved to a local file");
}

TEST(RecordMeasurementsToCsv, WithoutAHomeFolderThereIsNoDocumentsFolder) {
  FileHarness h;
  // Overrides the HOME of the harness, and is destroyed before it, so the harness still restores
  // the original value at the end. A relative path does not count as a home folder.
  ScopedEnv relative("HOME", "relative/home");
  CommandContext main = h.context_from("main");
  const std::string text = error_text(record_measurements_to_csv(main));
  EXPECT_NE(text.find("framework error: UnknownPath(the documents folder is unknown"), std::string::npos) << text;
  // The folder is worked out before the dialog opens, so the operator is not asked when there is
  // none to start in.
  EXPECT_TRUE(h.dialogs->asked().empty());
}

TEST(RecordMeasurementsToCsv, OnlyAFileWrittenSavesTheRecordsItHolds) {
  FileHarness h;
  // A new identifier for each record keeps them apart as separate measurements.
  const auto record = [](model::Model& m) {
    m.recorded_measurements.add(model::recorded::Point{{"Point", model::generate_uuid_v7()}, {0.001, 0.002}});
  };
  record(*h.state->lock());
  record(*h.state->lock());
  const auto unsaved = [&h] { return h.state->lock()->recorded_measurements.unsaved_count(); };
  CommandContext main = h.context_from("main");

  h.dialogs->cancel();
  ASSERT_TRUE(record_measurements_to_csv(main));
  EXPECT_EQ(unsaved(), 2u) << "cancelled";
  // A path was chosen but could not be written. Records must stay unsaved here too, or the
  // operator would lose the warning about them.
  h.dialogs->choose(h.dir / "no such folder" / "record.csv");
  EXPECT_FALSE(record_measurements_to_csv(main));
  EXPECT_EQ(unsaved(), 2u) << "not written";

  // A record taken while the dialog is open is in the file, written once the file is chosen.
  const fs::path target = h.dir / "record.csv";
  h.dialogs->choose(target);
  h.change_model_while_open(record);
  ASSERT_TRUE(record_measurements_to_csv(main));
  h.other_command.join();
  // Counts the lines of points: two recorded before the command and one added while the dialog was
  // open make three.
  std::istringstream lines(read_file(target));
  std::size_t points = 0;
  for (std::string line; std::getline(lines, line);) points += line.starts_with("Point,") ? 1 : 0;
  EXPECT_EQ(points, 3u);
  // The record added during the dialog is marked as saved as well, because the file holds it. The
  // mark follows what was written, not what existed when the command started.
  EXPECT_EQ(unsaved(), 0u) << "written";
}

}  // namespace
}  // namespace tabulon::commands
