// File logging as the set-up step configures it: folder, daily file, filter setting and NO_COLOR.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/log/daily_file.h"
#include "shell/file_logging.h"
#include "support/temp_dir.h"

namespace tabulon::shell {
namespace {

// Stands in for the process environment. The map is copied into the closure, so the returned
// function stays usable after the argument is gone. A name missing from the map reads as absent,
// while a name mapped to an empty string reads as set but empty; the filter and colour tests
// depend on that difference.
platform::Environment environment(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// Writes one record of each level through the opened log and returns the file's text.
std::string write_all_levels(const FileLog& opened) {
  for (const log::Level level : {log::Level::Trace, log::Level::Debug, log::Level::Info, log::Level::Warn,
                                 log::Level::Error}) {
    // Rejected levels are skipped here, so the returned text reflects what the subscriber's
    // enabled answered for each level.
    if (!opened.subscriber->enabled(level, "tabulon_lib")) continue;
    const std::string message = std::string(log::level_name(level)) + " record";
    const log::Record record{level, "tabulon_lib", message, nullptr, nullptr};
    opened.subscriber->write(record);
  }
  // The lines are written in the background, so the file is read only after the drain; reading
  // earlier could miss lines still queued.
  EXPECT_TRUE(opened.guard->drain(std::chrono::seconds(5)));
  const auto path = opened.folder / log::DailyFile::file_name("app.log", std::chrono::system_clock::now());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Resumes one character past each hit, so overlapping matches count too: "aaa" holds "aa" twice.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FileLogging, CreatesTheFolderUnderTheCacheBaseWithItsParents) {
  testing::TempDir dir;
  // Neither of these two folders exists, so opening has to create the base as well as the log
  // folder in it.
  const auto base = dir.path() / "not" / "yet";
  auto opened = open_file_log("com.celvora.tabulon", environment({{"XDG_CACHE_HOME", base.string()}}));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->folder, base / "com.celvora.tabulon");
  EXPECT_TRUE(std::filesystem::is_directory(opened->folder));
  // Folder present on the next start: used as it is, and the day's file is appended to.
  write_all_levels(*opened);
  auto again = open_file_log("com.celvora.tabulon", environment({{"XDG_CACHE_HOME", base.string()}}));
  ASSERT_TRUE(again.has_value());
  // One INFO line from each of the two passes. A count of 1 would mean that the second opening had
  // emptied the file.
  EXPECT_EQ(count(write_all_levels(*again), "INFO record"), 2u);
}

TEST(FileLogging, FilterSettingDecidesWhatReachesTheFile) {
  struct Case {
    std::optional<std::string> setting;
    std::vector<std::string> written;
  };
  // An absent setting means info and above, but an empty one lets nothing through. One unreadable
  // directive discards the whole setting, so the valid "debug" beside "loud" is lost too and DEBUG
  // stays out.
  const std::vector<Case> cases{
      {std::nullopt, {"INFO", "WARN", "ERROR"}},
      {"debug", {"DEBUG", "INFO", "WARN", "ERROR"}},
      {"debug,tabulon_lib=loud", {"INFO", "WARN", "ERROR"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, since the day's file is appended to and lines of an earlier
    // case would be found again.
    testing::TempDir dir;
    std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.path().string()}, {"NO_COLOR", "1"}};
    if (c.setting) env["TABULON_LOG"] = *c.setting;
    auto opened = open_file_log("id", environment(env));
    ASSERT_TRUE(opened.has_value());
    const std::string text = write_all_levels(*opened);
    std::vector<std::string> written;
    // Tried in the order the expected lists use, because the vectors are compared element by
    // element. The search matches the message text, such as "INFO record", and not the level
    // column.
    for (const char* level : {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"}) {
      if (text.find(std::string(level) + " record") != std::string::npos) written.push_back(level);
    }
    EXPECT_EQ(written, c.written) << (c.setting ? "\"" + *c.setting + "\"" : "absent");
  }
}

TEST(FileLogging, NoColorSetToAnythingButEmptyRemovesEscapes) {
  for (const auto& [no_color, escapes] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, true}, {"", true}, {"1", false}}) {
    testing::TempDir dir;
    std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.path().string()}};
    if (no_color) env["NO_COLOR"] = *no_color;
    auto opened = open_file_log("id", environment(env));
    ASSERT_TRUE(opened.has_value());
    // A single escape byte anywhere in the text is enough to show that colour was on.
    EXPECT_EQ(write_all_levels(*opened).find('\x1b') != std::string::npos, escapes);
  }
}

TEST(FileLogging, UnusableFoldersFailWithTheirReason) {
  auto no_home = open_file_log("id", environment({}));
  ASSERT_FALSE(no_home.has_value());
  // Finding the text at position 0 makes this a prefix check; the rest of the reason may vary.
  EXPECT_EQ(no_home.error().rfind("Failed to get cache directory", 0), 0u) << no_home.error();

  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  // The cache base is itself a regular file, so no folder can be created under it.
  auto under_a_file = open_file_log("id", environment({{"XDG_CACHE_HOME", (dir.path() / "file").string()}}));
  ASSERT_FALSE(under_a_file.has_value());
  EXPECT_EQ(under_a_file.error().rfind("Failed to create cache directory", 0), 0u) << under_a_file.error();

  std::ofstream(dir.path() / "id") << "a file where the log folder belongs";
  // Here the base is usable but the log folder's own name is taken by a file, and the error
  // reported is the one for opening the log file.
  auto folder_is_a_file = open_file_log("id", environment({{"XDG_CACHE_HOME", dir.path().string()}}));
  ASSERT_FALSE(folder_is_a_file.has_value());
  EXPECT_NE(folder_is_a_file.error().find("failed to open log file"), std::string::npos);
}

}  // namespace
}  // namespace tabulon::shell
