// The program's one fatal path: a programming error found below the shell ends the process as the
// shell's own fatal errors do, with its one line and exit code 101, after the log has been drained.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "messages/events.h"
#include "messages/user_records.h"
#include "platform/log/daily_file.h"
#include "shell/fatal.h"
#include "shell/file_logging.h"
#include "shell/process_exit.h"
#include "support/temp_dir.h"

namespace tabulon::shell {
namespace {

// Enough lines that the writer is still writing them when the error comes, unless it is waited for.
constexpr int kLinesBeforeTheError = 50000;

std::size_t lines_in(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

TEST(FatalPathDeathTest, AnEventsLayerErrorDrainsTheLogBeforeTheProcessEnds) {
  testing::TempDir dir;
  const platform::Environment env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CACHE_HOME") return dir.path().string();
    return std::nullopt;
  };
  EXPECT_EXIT(
      {
        hand_fatal_path_down();
        auto opened = open_file_log("fatal-path", env);
        if (!opened) ::_exit(2);
        set_log_writer_to_drain(opened->guard);
        for (int i = 0; i < kLinesBeforeTheError; ++i) {
          opened->subscriber->write(log::Record{log::Level::Info, "tabulon_lib", "before the error", nullptr, nullptr});
        }
        messages::EventList({messages::bind_event<messages::UnitsUpdated>(),
                             messages::bind_event<messages::UnitsUpdated>()});
      },
      ::testing::ExitedWithCode(messages::kFatalExitCode), "^fatal: event `units-updated` is bound twice\n$");
  const auto file = dir.path() / "fatal-path" / log::DailyFile::file_name("app.log", std::chrono::system_clock::now());
  EXPECT_EQ(lines_in(file), static_cast<std::size_t>(kLinesBeforeTheError));
}

}  // namespace
}  // namespace tabulon::shell
