// The start-up sequence with its pauses and file system as fakes where the real ones would be slow
// or root-proof: the splash start-up (checks, legacy copy, open) and the main-window start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "application_db/open_application_db.h"
#include "commands/startup_commands.h"
#include "shell/fakes.h"
#include "shell/startup/app_startup.h"
#include "shell/temp_dir.h"

namespace tabulon {
namespace {

using namespace std::chrono_literals;
using commands::CallingWindow;
using messages::ApplicationInitError;
using messages::StartupErrorKind;

std::vector<std::string> statuses(const test::RecordingEventHost& host) {
  std::vector<std::string> out;
  for (const auto& [name, json] : host.events()) {
    if (name == "splash-screen-status") out.push_back(wire::Json::parse(json)["status"]);
  }
  return out;
}

struct SplashFixture {
  test::TempDir dir;
  std::shared_ptr<test::RecordingEventHost> host = std::make_shared<test::RecordingEventHost>();
  AppHandle app = test::app_with_events(host);
  commands::SplashStartup startup;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::filesystem::path> opened;
  std::vector<std::string> finished_for;

  SplashFixture() {
    std::filesystem::create_directories(data());
    std::filesystem::create_directories(dir.path() / "share");  // its application folder is made, not its parents
    std::map<std::string, std::string> env{{"XDG_DATA_HOME", (dir.path() / "share").string()},
                                           {"HOME", dir.path().string()}};
    startup.base_data_dir = data();
    startup.environment = [env](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    startup.wait = [this](std::chrono::milliseconds d) { waits.push_back(d); };
    startup.open_database = [this](const std::filesystem::path& file) {
      opened.push_back(file);
      return application_db::open_application_db(file);
    };
    startup.finish = [this](const CallingWindow& window, application_db::DbPool db) {
      EXPECT_TRUE(db != nullptr);
      finished_for.push_back(window.label);
    };
  }
  std::filesystem::path data() const { return dir.path() / "data"; }
  std::filesystem::path legacy() const { return dir.path() / "share" / "com.celvora.tabulon" / "persistence-1.db"; }
  wire::Expected<void, ApplicationInitError> run(std::string label = "splashscreen") {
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
  // The first pause, then what is left of the 500 ms that run beside the open.
  ASSERT_EQ(f.waits.size(), 2u);
  EXPECT_EQ(f.waits[0], 500ms);
  EXPECT_LE(f.waits[1], 500ms);
  // The current file was absent, so the older database's per-user folder was resolved (and
  // created); it held nothing to copy.
  EXPECT_TRUE(std::filesystem::is_directory(f.legacy().parent_path()));
}

TEST(SplashStartup, RunsAtMostOncePerProcessButAgainAfterAFailure) {
  SplashFixture f;
  std::filesystem::permissions(f.data(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_FALSE(f.run().has_value());
  std::filesystem::permissions(f.data(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  ASSERT_TRUE(f.run().has_value());
  ASSERT_TRUE(f.run().has_value());  // after the hand-over: nothing more happens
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
  EXPECT_TRUE(f.waits.empty());
  EXPECT_TRUE(f.host->events().empty());
  EXPECT_TRUE(f.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(f.legacy().parent_path()));
}

TEST(SplashStartup, DataFolderFailuresComeAfterThePauseAndBeforeAnyEvent) {
  struct Case {
    const char* name;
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
         f.startup.read_attributes = [](const std::filesystem::path&) {
           return wire::Expected<commands::FolderAttributes, std::error_code>(commands::FolderAttributes{true});
         };
       },
       "Cannot write into the base data directory. Write Permissions Denied"},
      {"attributes unreadable",
       [](SplashFixture& f) {
         f.startup.read_attributes = [](const std::filesystem::path&)
             -> wire::Expected<commands::FolderAttributes, std::error_code> {
           return wire::unexpected(std::error_code(EACCES, std::generic_category()));
         };
       },
       "Cannot get permissions on the base data directory. Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SplashFixture f;
    c.arrange(f);
    auto failed = f.run();
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error(), (ApplicationInitError{StartupErrorKind::Io, c.message})) << c.name;
    EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{500ms})) << c.name;
    EXPECT_TRUE(f.host->events().empty()) << c.name;
    EXPECT_TRUE(f.opened.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.data() / "persistence-1.db")) << c.name;
  }
}

TEST(SplashStartup, AFailedOpenIsADatabaseErrorWithAComma) {
  SplashFixture f;
  f.startup.open_database = [](const std::filesystem::path&)
      -> wire::Expected<application_db::DbPool, application_db::ApplicationDbError> {
    return wire::unexpected(application_db::ApplicationDbError::migrations({}));
  };
  auto failed = f.run();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, StartupErrorKind::Db);
  EXPECT_EQ(failed.error().message,
            "Database should be constructable on startup, application database failed to perform migrations");
  ASSERT_EQ(f.waits.size(), 2u);  // the failure waits for the pause that runs beside the open
  EXPECT_GT(f.waits[1], 400ms);
  EXPECT_TRUE(f.finished_for.empty());
}

TEST(SplashStartup, BringsTheOlderDatabaseOverOnlyWhenTheCurrentOneIsAbsent) {
  SplashFixture f;
  std::filesystem::create_directories(f.legacy().parent_path());
  {
    auto legacy = application_db::open_application_db(f.legacy());
    ASSERT_TRUE(legacy.has_value());
  }
  const auto legacy_size = std::filesystem::file_size(f.legacy());
  ASSERT_TRUE(f.run().has_value());
  EXPECT_TRUE(std::filesystem::exists(f.legacy())) << "the older file stays where it is";
  EXPECT_GE(std::filesystem::file_size(f.data() / "persistence-1.db"), legacy_size);
}

// The main-window start.
struct MainStartFixture {
  std::shared_ptr<test::RecordingEventHost> host = std::make_shared<test::RecordingEventHost>();
  AppHandle app = test::app_with_events(host);
  shell::startup::MainWindowStart start;
  std::vector<std::string> steps;  // what the start did, in order
  std::optional<int> exit_code;

  MainStartFixture() {
    test::CapturedLog::instance().take();
    start.wait = [this](std::chrono::milliseconds d) { steps.push_back("wait " + std::to_string(d.count())); };
    start.load_model = [this](application_db::DbPool db) -> wire::Expected<model::Model, messages::StartupFailure> {
      steps.push_back("load");
      model::Model m;
      m.db_pool = std::move(db);
      return m;
    };
    start.window_configs = [] { return config::application_config().windows; };
    start.build_window = [this](const config::WindowConfig& c, std::string title) -> wire::Expected<void, std::string> {
      steps.push_back("build " + c.label + " " + c.url + " " + title);
      return {};
    };
    start.close_window = [this](std::string_view label) -> wire::Expected<void, std::string> {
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
  void run() { shell::startup::finish_splash_screen(app, CallingWindow{"splashscreen"}, nullptr, start); }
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
  ASSERT_GE(f.steps.size(), 6u);
  EXPECT_EQ(f.steps[0], "wait 500");
  EXPECT_EQ(f.steps[1], "load");
  // The steps after the load, with the remainder of the load's pause first when there is one.
  std::vector<std::string> rest(f.steps.end() - 5, f.steps.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"camera server", "wait 500",
                                            "build main index.html Tabulon | Celvora Technology Inc | v1.2.5",
                                            "wait 500", "close splashscreen"}));
  EXPECT_NE(f.app.state->try_get<Guarded<model::Model>>(), nullptr);
  EXPECT_FALSE(f.exit_code.has_value());
  EXPECT_TRUE(f.errors().empty());
}

TEST(MainWindowStart, EachFailureLogsOneLineInTheSpanAndExitsWith10) {
  struct Case {
    const char* name;
    std::function<void(MainStartFixture&)> arrange;
    std::string error_line;
    bool model_registered;
  };
  const std::vector<Case> cases{
      {"load fails",
       [](MainStartFixture& f) {
         f.start.load_model = [](application_db::DbPool) -> wire::Expected<model::Model, messages::StartupFailure> {
           return wire::unexpected(messages::StartupFailure::db("unit settings could not be recalled from the database",
                                                                "application database failed to execute query"));
         };
       },
       "ERROR run_app_startup: tabulon_lib: Model failed to initialize! an error occurred with the database during "
       "initialization: unit settings could not be recalled from the database. application database failed to "
       "execute query",
       false},
      {"no main entry",
       [](MainStartFixture& f) {
         f.start.window_configs = [] { return std::vector<config::WindowConfig>{config::application_config().windows[1]}; };
       },
       "ERROR run_app_startup: tabulon_lib: Main window config could not be recalled", true},
      {"build fails",
       [](MainStartFixture& f) {
         f.start.build_window = [](const config::WindowConfig&, std::string) -> wire::Expected<void, std::string> {
           return wire::unexpected(std::string("the event loop has ended"));
         };
       },
       "ERROR run_app_startup: tabulon_lib: Main window could not be constructed: the event loop has ended", true},
  };
  for (const Case& c : cases) {
    MainStartFixture f;
    c.arrange(f);
    f.run();
    EXPECT_EQ(f.exit_code, 10) << c.name;
    EXPECT_EQ(f.errors(), (std::vector<std::string>{c.error_line})) << c.name;
    EXPECT_EQ(f.app.state->try_get<Guarded<model::Model>>() != nullptr, c.model_registered) << c.name;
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

}  // namespace
}  // namespace tabulon
