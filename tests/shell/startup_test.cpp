// The start-up sequence with its pauses and file system as fakes where the real ones would be slow
// or root-proof: the splash start-up (checks, legacy copy, open) and the main-window start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

#include "application_db/open_application_db.h"
#include "base/guarded.h"
#include "commands/startup_commands.h"
#include "shell/fakes.h"
#include "hardware/shared_hardware_service.h"
#include "platform/data_folder_lock.h"
#include "shell/startup/app_startup.h"
#include "support/temp_dir.h"

namespace tabulon {
namespace {

using namespace std::chrono_literals;
using commands::CallingWindow;
using messages::ApplicationInitError;
using messages::StartupErrorKind;

// Reduces the recorded events to the status field of each splash status, in recorded order. Other
// events are dropped, so a comparison with the result says nothing about them.
std::vector<std::string> statuses(const test::RecordingEventHost& host) {
  std::vector<std::string> out;
  for (const auto& [name, json] : host.events()) {
    if (name == "splash-screen-status") out.push_back(wire::Json::parse(json)["status"]);
  }
  return out;
}

// Runs the splash start-up against a temporary folder. The constructor fills `startup` with
// lambdas that hold `this`, so a fixture must stay where it was built: after a move they would
// still write to the old object. A test may replace any of them before calling run().
struct SplashFixture {
  // Declared first and so destroyed last: the lock and the start-up's own objects are gone before
  // the folder they used is removed.
  testing::TempDir dir;
  std::shared_ptr<test::RecordingEventHost> host = std::make_shared<test::RecordingEventHost>();
  AppHandle app = test::app_with_events(host);
  commands::SplashStartup startup;
  // The lengths asked for, in order. A test that installs its own `startup.wait` leaves this
  // empty.
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::filesystem::path> opened;
  std::vector<std::string> finished_for;
  // The start-up's clock: it moves only by the waits and by what the open is said to take.
  std::chrono::steady_clock::time_point clock{};
  std::chrono::milliseconds open_takes{0};
  std::unique_ptr<platform::DataFolderLock> other_program;  // the data folder's lock, when another holds it

  SplashFixture() {
    // The folder has to exist before the run, because the start-up reports a missing one as an
    // error and does not create it.
    std::filesystem::create_directories(data());
    // Both variables point into the temporary folder, which keeps the search for the older
    // database away from the real user's files.
    std::map<std::string, std::string> env{{"XDG_DATA_HOME", (dir.path() / "share").string()},
                                           {"HOME", dir.path().string()}};
    startup.base_data_dir = data();
    // `env` is captured by copy since the local map ends with the constructor. A name that is not
    // in it reads as an unset variable.
    startup.environment = [env](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    startup.now = [this] { return clock; };
    // Nothing sleeps here. Moving the clock by the full length makes the start-up, which measures
    // with `now`, see the pause as completely over.
    startup.wait = [this](std::chrono::milliseconds d) {
      waits.push_back(d);
      clock += d;
    };
    // The open itself is real and leaves a database file behind; just its duration is pretended,
    // by moving the clock before the result is returned.
    startup.open_database = [this](const std::filesystem::path& file) {
      opened.push_back(file);
      clock += open_takes;
      return application_db::open_application_db(file);
    };
    // Stands in for the main-window start, so a run of this fixture ends at the hand-over and
    // sends no later status. The pool is released when the lambda returns.
    startup.finish = [this](const CallingWindow& window, application_db::DbPool db) {
      EXPECT_TRUE(db != nullptr);
      finished_for.push_back(window.label);
    };
  }
  std::filesystem::path data() const { return dir.path() / "data"; }
  // Where the start-up looks for the older database, below the XDG_DATA_HOME set in the
  // constructor. The path is spelled out here so that a change in how the program derives it shows
  // up as a failure.
  std::filesystem::path legacy() const { return dir.path() / "share" / "com.celvora.tabulon" / "persistence-1.db"; }
  // The default label is the one window the start-up accepts; any test passing another label is
  // asking for the refusal.
  base::Expected<void, ApplicationInitError> run(std::string label = "splashscreen") {
    return commands::run_splash_startup(app, CallingWindow{std::move(label)}, startup);
  }
};

TEST(SplashStartup, OpensTheDatabaseReportsInitDatabaseAndHandsOver) {
  SplashFixture f;
  ASSERT_TRUE(f.run().has_value());
  EXPECT_EQ(statuses(*f.host), (std::vector<std::string>{"initDatabase"}));
  EXPECT_EQ(f.opened, (std::vector<std::filesystem::path>{f.data() / "persistence-1.db"}));
  EXPECT_TRUE(std::filesystem::exists(f.data() / "persistence-1.db"));
  EXPECT_EQ(f.finished_for, (std::vector<std::string>{"splashscreen"}));
  // The first pause, then the 500 ms that run beside an open that took no time.
  EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
  // The current file was absent, so the older database's per-user folder was resolved (and
  // created with its missing parents); it held nothing to copy.
  EXPECT_TRUE(std::filesystem::is_directory(f.legacy().parent_path()));
}

// The second pause is 500 ms less the time the open took: 120 ms leaves 380 ms and 499 ms leaves 1
// ms. At 500 ms or more nothing is left, and then `wait` is not called at all, rather than called
// with zero.
TEST(SplashStartup, ThePauseBesideTheOpenIsWhatTheOpenLeftOfIt) {
  struct Case {
    std::chrono::milliseconds open_takes;
    std::vector<std::chrono::milliseconds> waits;
  };
  const std::vector<Case> cases{
      {0ms, {500ms, 500ms}},
      {120ms, {500ms, 380ms}},
      {499ms, {500ms, 1ms}},
      {500ms, {500ms}},
      {900ms, {500ms}},
  };
  for (const Case& c : cases) {
    SplashFixture f;
    f.open_takes = c.open_takes;
    ASSERT_TRUE(f.run().has_value()) << c.open_takes.count();
    EXPECT_EQ(f.waits, c.waits) << c.open_takes.count();
    EXPECT_EQ(f.finished_for.size(), 1u) << c.open_takes.count();
  }
}

TEST(SplashStartup, AnOlderDatabaseThatIsALinkIsLoggedAndPassedOver) {
  SplashFixture f;
  // Drops what was logged before this point, so the lines examined below come from this run.
  test::CapturedLog::instance().take();
  std::filesystem::create_directories(f.legacy().parent_path());
  std::ofstream(f.dir.path() / "elsewhere.db") << "not ours";
  // The link's target exists, so the older database is passed over for being a link and not for
  // being absent.
  std::filesystem::create_symlink(f.dir.path() / "elsewhere.db", f.legacy());
  ASSERT_TRUE(f.run().has_value());
  EXPECT_EQ(f.finished_for, (std::vector<std::string>{"splashscreen"}));
  const auto lines = test::CapturedLog::instance().take();
  const std::string expected =
      "WARN  tabulon_lib::application_db: the older database is a symbolic link and is not copied";
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << ::testing::PrintToString(lines);
  // A fresh database was made in its place; the linked file is untouched.
  std::ifstream linked(f.dir.path() / "elsewhere.db");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(linked), {}), "not ours");
}

TEST(SplashStartup, RunsAtMostOncePerProcessButAgainAfterAFailure) {
  SplashFixture f;
  // With the write bits gone the first run fails at the folder check, before any status is sent or
  // the database is opened.
  std::filesystem::permissions(f.data(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_FALSE(f.run().has_value());
  std::filesystem::permissions(f.data(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  ASSERT_TRUE(f.run().has_value());
  ASSERT_TRUE(f.run().has_value());  // after the hand-over: nothing more happens
  // Three runs, yet one entry in each list: the failed run adds nothing, the second does all the
  // work, and the third returns success without repeating it. A failure must therefore not use up
  // the single run.
  EXPECT_EQ(f.finished_for.size(), 1u);
  EXPECT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(statuses(*f.host).size(), 1u);
}

TEST(SplashStartup, FromAnotherWindowNothingHappens) {
  SplashFixture f;
  auto refused = f.run("main");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (ApplicationInitError{StartupErrorKind::FrameworkRuntime,
                                                   "splashscreen_ready can only be called via the 'splashscreen' window"}));
  // The window is checked before anything else. Even the first pause is not begun, and the older
  // database's folder, which a normal run creates, stays absent.
  EXPECT_TRUE(f.waits.empty());
  EXPECT_TRUE(f.host->events().empty());
  EXPECT_TRUE(f.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(f.legacy().parent_path()));
}

TEST(SplashStartup, DataFolderFailuresComeAfterThePauseAndBeforeAnyEvent) {
  struct Case {
    const char* name;
    // Applied to a fresh fixture before its run, so the cases cannot affect one another.
    std::function<void(SplashFixture&)> arrange;
    std::string message;
  };
  const std::vector<Case> cases{
      {"missing folder is not created",
       [](SplashFixture& f) { std::filesystem::remove(f.data()); },
       "Cannot get permissions on the base data directory. No such file or directory (os error 2)"},
      {"folder without write bits",
       [](SplashFixture& f) { ::chmod(f.data().c_str(), 0555); },
       "Cannot write into the base data directory. Write Permissions Denied"},
      {"probe says read-only",
       [](SplashFixture& f) {
         // The real folder is still writable in this case, so the refusal has to come from the
         // probe's answer and not from the folder's mode.
         f.startup.read_attributes = [](const std::filesystem::path&) {
           return base::Expected<commands::FolderAttributes, std::error_code>(commands::FolderAttributes{true});
         };
       },
       "Cannot write into the base data directory. Write Permissions Denied"},
      {"attributes unreadable",
       [](SplashFixture& f) {
         f.startup.read_attributes = [](const std::filesystem::path&)
             -> base::Expected<commands::FolderAttributes, std::error_code> {
           return base::unexpected(std::error_code(EACCES, std::generic_category()));
         };
       },
       "Cannot get permissions on the base data directory. Permission denied (os error 13)"},
      {"another program holds the folder's lock",
       [](SplashFixture& f) {
         // Kept in the fixture so that the lock is still held while the start-up runs. Both locks
         // belong to the test process, which is why the expected message carries this process's
         // own id.
         f.other_program = std::make_unique<platform::DataFolderLock>(f.data());
         ASSERT_TRUE(f.other_program->hold());
         f.startup.hold_data_folder =
             commands::hold_data_folder_with(std::make_shared<platform::DataFolderLock>(f.data()));
       },
       "Cannot lock the base data directory. Another copy of the program (process " + std::to_string(::getpid()) +
           ") is using it"},
  };
  for (const Case& c : cases) {
    SplashFixture f;
    c.arrange(f);
    auto failed = f.run();
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error(), (ApplicationInitError{StartupErrorKind::Io, c.message})) << c.name;
    // Exactly one wait: the first pause comes before the folder checks, and the pause beside the
    // open is never reached.
    EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{500ms})) << c.name;
    EXPECT_TRUE(f.host->events().empty()) << c.name;
    EXPECT_TRUE(f.opened.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.data() / "persistence-1.db")) << c.name;
  }
}

TEST(SplashStartup, AFailedOpenIsADatabaseErrorWithAComma) {
  SplashFixture f;
  // This replacement does not move the clock, so the failed open counts as taking no time and the
  // whole 500 ms beside it remains to be waited for.
  f.startup.open_database = [](const std::filesystem::path&)
      -> base::Expected<application_db::DbPool, application_db::ApplicationDbError> {
    return base::unexpected(application_db::ApplicationDbError::migrations({}));
  };
  auto failed = f.run();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, StartupErrorKind::Db);
  EXPECT_EQ(failed.error().message,
            "Database should be constructable on startup, application database failed to perform migrations");
  // The failure waits for the pause that runs beside the open.
  EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
  EXPECT_TRUE(f.finished_for.empty());
}

TEST(SplashStartup, BringsTheOlderDatabaseOverOnlyWhenTheCurrentOneIsAbsent) {
  SplashFixture f;
  std::filesystem::create_directories(f.legacy().parent_path());
  {
    // The block ends the test's own hold on the older database before its size is read and the
    // start-up copies it.
    auto legacy = application_db::open_application_db(f.legacy());
    ASSERT_TRUE(legacy.has_value());
  }
  const auto legacy_size = std::filesystem::file_size(f.legacy());
  ASSERT_TRUE(f.run().has_value());
  EXPECT_TRUE(std::filesystem::exists(f.legacy())) << "the older file stays where it is";
  // A lower bound and not equality, because the copy is opened after it is made and may grow.
  EXPECT_GE(std::filesystem::file_size(f.data() / "persistence-1.db"), legacy_size);
}

TEST(DatabaseLog, EveryStatementOfTheOpenIsLoggedAtDebugLevel) {
  testing::TempDir dir;
  test::CapturedLog::instance().take();
  // The second argument is what sends the statements to the log; the fixture above opens its
  // database without it.
  auto pool = application_db::open_application_db(dir.path() / "persistence-1.db", application_db::database_log_sink());
  ASSERT_TRUE(pool.has_value());
  std::size_t statements = 0;
  for (const std::string& line : test::CapturedLog::instance().take()) {
    // `rfind` with position 0 can match at the very start of the line and nowhere else, which
    // makes it a prefix test. The rest of the line holds a duration that differs from run to run.
    if (line.rfind("DEBUG  tabulon_lib::application_db: statement took ", 0) == 0) ++statements;
  }
  EXPECT_GT(statements, 0u);
}

// The main-window start.
struct MainStartFixture {
  std::shared_ptr<test::RecordingEventHost> host = std::make_shared<test::RecordingEventHost>();
  AppHandle app = test::app_with_events(host);
  shell::startup::MainWindowStart start;
  // Waits, loading, window calls and the exit share this one list, so their order relative to each
  // other can be compared, not just the order within each kind.
  std::vector<std::string> steps;  // what the start did, in order
  std::optional<int> exit_code;
  std::chrono::steady_clock::time_point clock{};
  std::chrono::milliseconds load_takes{0};

  MainStartFixture() {
    // Empties the log so that errors() reports what was logged during this fixture's life.
    test::CapturedLog::instance().take();
    start.now = [this] { return clock; };
    start.wait = [this](std::chrono::milliseconds d) {
      steps.push_back("wait " + std::to_string(d.count()));
      clock += d;
    };
    // Carries the pool into an otherwise default model. The clock moves before the return, so the
    // start sees the load as having taken `load_takes`.
    start.load_model = [this](application_db::DbPool db) -> base::Expected<model::Model, messages::StartupFailure> {
      steps.push_back("load");
      clock += load_takes;
      model::Model m;
      m.db_pool = std::move(db);
      return m;
    };
    // The program's real window configuration, which is why the expected build step names the real
    // page.
    start.window_configs = [] { return config::application_config().windows; };
    start.build_window = [this](const config::WindowConfig& c, std::string title) -> base::Expected<void, std::string> {
      steps.push_back("build " + c.label + " " + c.url + " " + title);
      return {};
    };
    start.close_window = [this](std::string_view label) -> base::Expected<void, std::string> {
      steps.push_back("close " + std::string(label));
      return {};
    };
    start.request_exit = [this](int code) {
      steps.push_back("exit " + std::to_string(code));
      exit_code = code;
    };
    start.start_mjpeg_server = [this] { steps.push_back("camera server"); };
    start.version = config::package_info().version;
  }
  // Calls the finish step directly, without the splash start-up before it. The null pool is
  // harmless here because the fake load merely stores it.
  void run() { shell::startup::finish_splash_screen(app, CallingWindow{"splashscreen"}, nullptr, start); }
  // Taking the log also empties it, so call this once after a run and keep the result: a second
  // call would not return the same lines.
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (std::string& line : test::CapturedLog::instance().take()) {
      if (line.rfind("ERROR", 0) == 0) out.push_back(std::move(line));
    }
    return out;
  }
};

TEST(MainWindowStart, LoadsRegistersOpensTheMainWindowThenClosesTheSplash) {
  MainStartFixture f;
  f.run();
  EXPECT_EQ(statuses(*f.host), (std::vector<std::string>{"initModel", "launching"}));
  // The load took no time, so the whole pause beside it follows it.
  EXPECT_EQ(f.steps, (std::vector<std::string>{"wait 500", "load", "wait 500", "camera server", "wait 500",
                                               "build main index.html Tabulon | Celvora Technology Inc | v1.2.5",
                                               "wait 500", "close splashscreen"}));
  EXPECT_NE(f.app.state->try_get<base::Guarded<model::Model>>(), nullptr);
  EXPECT_FALSE(f.exit_code.has_value());
  EXPECT_TRUE(f.errors().empty());
}

TEST(MainWindowStart, TheLoadIsFollowedByWhatItLeftOfItsPause) {
  struct Case {
    std::chrono::milliseconds load_takes;
    std::vector<std::string> first_steps;  // up to the launching pause
  };
  // The pause runs beside the load: 500 less 200 leaves "wait 300". A load of 500 ms or longer
  // uses it up, and the camera server then follows the load with no wait entry between them.
  const std::vector<Case> cases{
      {200ms, {"wait 500", "load", "wait 300", "camera server", "wait 500"}},
      {500ms, {"wait 500", "load", "camera server", "wait 500"}},
      {800ms, {"wait 500", "load", "camera server", "wait 500"}},
  };
  for (const Case& c : cases) {
    MainStartFixture f;
    f.load_takes = c.load_takes;
    f.run();
    // Guards the next check, whose range would otherwise run past the end of a shorter list.
    ASSERT_GE(f.steps.size(), c.first_steps.size());
    EXPECT_EQ(std::vector<std::string>(f.steps.begin(), f.steps.begin() + static_cast<long>(c.first_steps.size())),
              c.first_steps)
        << c.load_takes.count();
    EXPECT_EQ(f.steps.back(), "close splashscreen") << c.load_takes.count();
  }
}

TEST(MainWindowStart, EachFailureLogsOneLineInTheSpanAndExitsWith10) {
  struct Case {
    const char* name;
    std::function<void(MainStartFixture&)> arrange;
    std::string error_line;
    // Tells whether the failure comes after the model was loaded. It also decides the "launching"
    // status: a failed load ends the start before that status, while both window failures come
    // after it.
    bool model_registered;
  };
  const std::vector<Case> cases{
      {"load fails",
       [](MainStartFixture& f) {
         f.start.load_model = [](application_db::DbPool) -> base::Expected<model::Model, messages::StartupFailure> {
           return base::unexpected(messages::StartupFailure::db("unit settings could not be recalled from the database",
                                                                "application database failed to execute query"));
         };
       },
       "ERROR run_app_startup: tabulon_lib: Model failed to initialize! an error occurred with the database during "
       "initialization: unit settings could not be recalled from the database. application database failed to "
       "execute query",
       false},
      {"no main entry",
       [](MainStartFixture& f) {
         // The list is not empty but holds an entry other than the main window, so the start has
         // to look for the right entry and not take the first one.
         f.start.window_configs = [] { return std::vector<config::WindowConfig>{config::application_config().windows[1]}; };
       },
       "ERROR run_app_startup: tabulon_lib: Main window config could not be recalled", true},
      {"build fails",
       [](MainStartFixture& f) {
         f.start.build_window = [](const config::WindowConfig&, std::string) -> base::Expected<void, std::string> {
           return base::unexpected(std::string("the event loop has ended"));
         };
       },
       "ERROR run_app_startup: tabulon_lib: Main window could not be constructed: the event loop has ended", true},
  };
  for (const Case& c : cases) {
    MainStartFixture f;
    c.arrange(f);
    f.run();
    // An empty `exit_code` never equals 10, so this also fails when no exit was requested.
    EXPECT_EQ(f.exit_code, 10) << c.name;
    EXPECT_EQ(f.errors(), (std::vector<std::string>{c.error_line})) << c.name;
    EXPECT_EQ(f.app.state->try_get<base::Guarded<model::Model>>() != nullptr, c.model_registered) << c.name;
    EXPECT_EQ(std::count(f.steps.begin(), f.steps.end(), "close splashscreen"), 0) << c.name;
    const auto sent = statuses(*f.host);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "launching"), c.model_registered ? 1 : 0) << c.name;
  }
}

TEST(MainWindowStart, OnlyTheFirstMainEntryIsBuiltAndAPreReleaseShowsInTheTitle) {
  MainStartFixture f;
  f.start.window_configs = [] {
    auto windows = config::application_config().windows;
    auto second = windows[0];
    // The copy keeps the main window's label and differs in its page alone. The page in the build
    // step therefore shows which of the two entries was used.
    second.url = "second.html";
    windows.push_back(second);
    return windows;
  };
  f.start.version = *config::SemanticVersion::parse("2.0.0-rc.1");
  f.run();
  const auto builds = std::count_if(f.steps.begin(), f.steps.end(), [](const std::string& s) { return s.rfind("build", 0) == 0; });
  EXPECT_EQ(builds, 1);
  EXPECT_NE(std::find(f.steps.begin(), f.steps.end(),
                      "build main index.html Tabulon | Celvora Technology Inc | v2.0.0-rc.1"),
            f.steps.end());
}

// The whole start-up on one clock whose timer rounds down: a wait of more than 1 ms ends 1 ms early.
// Each status and step is stamped with that clock when it happens.
class StampingEventHost : public test::RecordingEventHost {
 public:
  explicit StampingEventHost(std::function<void(std::string)> stamp) : stamp_(std::move(stamp)) {}
  // The stamp is taken before the event is passed on, so it marks the moment of sending. Other
  // events go through without a stamp.
  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    if (name == "splash-screen-status") stamp_(wire::Json::parse(json)["status"]);
    return RecordingEventHost::deliver_to_pages(name, json);
  }

 private:
  std::function<void(std::string)> stamp_;
};

// The splash start-up of `f` followed by the main-window start on the same clock and waits; each
// status and step is stamped with the clock when it happens.
struct StampedStartup {
  // Held by reference and altered by the constructor, so the fixture must outlive this object, and
  // this object must stay in place because the lambdas hold `this`.
  SplashFixture& f;
  std::map<std::string, std::chrono::steady_clock::time_point> at;
  shell::startup::MainWindowStart start;

  explicit StampedStartup(SplashFixture& fixture) : f(fixture) {
    // Replaces the fixture's app, so from here on events reach the stamping host and `f.host`
    // records nothing.
    f.app = test::app_with_events(std::make_shared<StampingEventHost>([this](std::string what) { stamp(std::move(what)); }));
    start.now = [this] { return f.clock; };
    // Looks up the fixture's `wait` at each call, so a replacement installed by a test governs
    // both halves of the start-up.
    start.wait = [this](std::chrono::milliseconds d) { f.startup.wait(d); };
    start.load_model = [](application_db::DbPool db) -> base::Expected<model::Model, messages::StartupFailure> {
      model::Model m;
      m.db_pool = std::move(db);
      return m;
    };
    start.window_configs = [] { return config::application_config().windows; };
    start.build_window = [this](const config::WindowConfig&, std::string) -> base::Expected<void, std::string> {
      stamp("main window built");
      return {};
    };
    start.close_window = [this](std::string_view) -> base::Expected<void, std::string> {
      stamp("splash closed");
      return {};
    };
    // No test with this type expects an exit, so a request for one is reported as a failure
    // straight away.
    start.request_exit = [](int code) { ADD_FAILURE() << "exit " << code; };
    start.start_mjpeg_server = [this] { stamp("camera server started"); };
    // Joins the two halves: the splash start-up's hand-over runs the real finish step with the
    // pool it opened. The fixture's `finished_for` is no longer filled.
    f.startup.finish = [this](const CallingWindow& window, application_db::DbPool db) {
      shell::startup::finish_splash_screen(f.app, window, std::move(db), start);
    };
  }
  // `emplace` keeps the first time stored under a name; a later stamp with the same name changes
  // nothing.
  void stamp(std::string what) { at.emplace(std::move(what), f.clock); }
  void run() {
    stamp("called");
    ASSERT_TRUE(f.run().has_value());
  }
};

TEST(StartupPauses, AreNeverShorterThanPrescribedWhenATimerEndsEarly) {
  SplashFixture f;
  // A 500 ms wait moves the clock by 499 ms, so the start-up must notice the missing millisecond
  // and wait again. A wait of 1 ms runs in full; cut short as well, it would not advance the clock
  // and such a repeat could never finish.
  f.startup.wait = [&](std::chrono::milliseconds d) { f.clock += d > 1ms ? d - 1ms : d; };
  StampedStartup s(f);
  auto& at = s.at;
  s.run();
  // A repeated call after the hand-over must succeed. It cannot disturb the measured times, since
  // the first stamps are kept.
  ASSERT_TRUE(f.run().has_value());
  struct Pause {
    const char* from;
    const char* to;
    std::chrono::milliseconds at_least;
  };
  const Pause pauses[] = {
      {"called", "initDatabase", 500ms},
      {"initDatabase", "initModel", 1000ms},  // the pause beside the open, then the finish step's
      {"initModel", "launching", 500ms},
      {"camera server started", "main window built", 500ms},
      {"main window built", "splash closed", 500ms},
  };
  for (const Pause& p : pauses) {
    ASSERT_TRUE(at.contains(p.from) && at.contains(p.to)) << p.from << " to " << p.to;
    EXPECT_GE(at[p.to] - at[p.from], p.at_least) << p.from << " to " << p.to;
  }
}

// The splash page takes each status some time after it was sent (the batch before it, a frame):
// the pause after a status counts from the moment the page had it, so the page sees it whole, and
// no longer than that.
TEST(StartupPauses, CountFromTheMomentThePageHadTheStatusBeforeThem) {
  struct Case {
    std::chrono::milliseconds database_status_takes, open_takes, model_status_takes;
  };
  // Traced for 700/0/900: the first status is sent at 500 and taken at 1200, the two pauses after
  // it put "initModel" at 2200, the page takes that at 3100, and "launching" follows at 3600.
  const std::vector<Case> cases{
      {0ms, 0ms, 0ms},
      {120ms, 0ms, 40ms},
      {30ms, 300ms, 16ms},   // taken while the database opened: the open's start counts
      {700ms, 0ms, 900ms},   // a page slower than the pause itself
  };
  for (const Case& c : cases) {
    SplashFixture f;
    f.open_takes = c.open_takes;
    StampedStartup s(f);
    std::map<std::string, std::chrono::steady_clock::time_point> taken;
    std::vector<std::string> labels;
    const auto note = [&](std::string_view label) -> commands::TakenAt {
      labels.emplace_back(label);
      // Both calls carry the same window label, so the status is told by order: the first call
      // belongs to "initDatabase" and the next to "initModel".
      const bool database = !taken.contains("initDatabase");
      const auto at = f.clock + (database ? c.database_status_takes : c.model_status_takes);
      taken.emplace(database ? "initDatabase" : "initModel", at);
      // Waiting for the page moves the clock on to the moment it took the status.
      return [&f, at] {
        // The later of the two times, because the clock may already have passed the moment the
        // page took the status and must not run backwards.
        f.clock = std::max(f.clock, at);
        return at;
      };
    };
    // The two statuses are noted by different halves of the start-up, so both need the same
    // function for `taken` to hold the pair.
    f.startup.note_sent = note;
    s.start.note_sent = note;
    s.run();
    const std::string name = std::to_string(c.database_status_takes.count()) + "/" +
                             std::to_string(c.open_takes.count()) + "/" + std::to_string(c.model_status_takes.count());
    EXPECT_EQ(labels, (std::vector<std::string>{"splashscreen", "splashscreen"})) << name;
    ASSERT_EQ(taken.size(), 2u) << name;
    const auto sent_database = s.at.at("initDatabase");
    // The pause beside the open counts from the later of its start and the page's having the
    // status; the finish step's pause follows it.
    EXPECT_EQ(s.at.at("initModel") - std::max(taken.at("initDatabase"), sent_database), 1000ms) << name;
    EXPECT_EQ(s.at.at("launching") - taken.at("initModel"), 500ms) << name;
  }
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// The saved port is reconnected only when the detection found exactly that name. A disconnect
// queued after the start shows, by what arrives before its events, whether a connect was queued:
// a connect to a port that does not exist ends in "lunetConnectionFailed".
TEST(MainWindowStart, ReconnectsTheSavedPortOnlyWhenItWasDetectedUnderThatName) {
  struct Case {
    std::optional<std::string> saved;
    std::vector<std::string> detected;
    bool connects;
  };
  // The second case differs from the saved name by letter case in one port and a trailing space in
  // the other; neither may count as a match. Without a saved name, or without any detected port,
  // there is nothing to reconnect.
  const Case cases[] = {
      {"/nonexistent/tty-b", {"/nonexistent/tty-a", "/nonexistent/tty-b"}, true},
      {"/nonexistent/tty-b", {"/nonexistent/TTY-B", "/nonexistent/tty-b "}, false},
      {std::nullopt, {"/nonexistent/tty-b"}, false},
      {"/nonexistent/tty-b", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.value_or("<none>"));
    MainStartFixture f;
    f.start.load_model = [&c](application_db::DbPool db) -> base::Expected<model::Model, messages::StartupFailure> {
      model::Model m;
      m.db_pool = std::move(db);
      m.default_device = c.saved;
      return m;
    };
    // Ignores the port it is given and returns the case's names, all as the same device kind, so
    // that the name alone decides whether a connect follows.
    f.start.detect_ports = [&c](const std::optional<hardware::DevicePort>&) -> base::Expected<std::vector<hardware::DevicePort>, orvek::devices::SerialPortError> {
      std::vector<hardware::DevicePort> ports;
      for (const std::string& name : c.detected) ports.push_back({orvek::messages::DeviceKind::LunetV4, name, {}, "4.0"});
      return ports;
    };
    f.run();
    const auto service = f.app.state->try_get<hardware::SharedHardwareService>();
    ASSERT_NE(service, nullptr);
    // Posted after the start, so a connect the start has queued comes first and its failure is
    // reported ahead of the disconnect's events.
    service->post([](hardware::HardwareService& s) { static_cast<void>(s.disconnect()); });
    // Real time, not the fixture's clock, because the posted work finishes independently of this
    // thread. The ten seconds are an upper limit and not a delay.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A hardware error is represented by its JSON, since the event name alone would not show which
    // error it was. Splash statuses are left out because they belong to the start itself.
    auto names = [&] {
      std::vector<std::string> out;
      for (const auto& [name, json] : f.host->events()) {
        if (name != "splash-screen-status") out.push_back(name == "hardware-error" ? json : name);
      }
      return out;
    };
    // The disconnect accounts for three events and a failed connect for one more. If they do not
    // all arrive in time the loop still ends, and the comparison below shows what is missing.
    while (names().size() < 3 + (c.connects ? 1 : 0) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> expected{"connected-device-changed", "position-updated", "free-measurement-updated"};
    if (c.connects) expected.insert(expected.begin(), R"({"type":"lunetConnectionFailed"})");
    EXPECT_EQ(names(), expected);
    service->shut_down();
  }
}

}  // namespace
}  // namespace tabulon
