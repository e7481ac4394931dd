// What the log writer does when it cannot keep every line: failed writes are told on standard
// error at most once a second, lines refused by the full queue are counted and logged.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/log/background_writer.h"
#include "shell/fakes.h"
#include "support/temp_dir.h"

namespace tabulon::log {
namespace {

using namespace std::chrono_literals;

TEST(FailureReport, TellsAtMostOncePerSecondWithTheFailuresHeldBack) {
  FailureReport report;
  const auto start = std::chrono::steady_clock::time_point{} + 10s;
  EXPECT_EQ(report.failed(start), 1u);  // the first failure is told at once
  EXPECT_EQ(report.failed(start + 300ms), 0u);
  EXPECT_EQ(report.failed(start + 999ms), 0u);
  EXPECT_EQ(report.failed(start + 1s), 3u);  // this one and the two held back
  EXPECT_EQ(report.failed(start + 1500ms), 0u);
  EXPECT_EQ(report.take_pending(), 1u);
  EXPECT_EQ(report.take_pending(), 0u);
}

TEST(BackgroundWriter, LogsHowManyLinesTheFullQueueDroppedOnceItHasDrained) {
  test::CapturedLog& captured = test::CapturedLog::instance();
  captured.take();
  testing::TempDir dir;
  auto file = DailyFile::open(dir.path(), "app.log");
  ASSERT_TRUE(file.has_value());
  auto writer = BackgroundWriter::start(std::move(*file), 2);
  ASSERT_TRUE(writer.has_value());
  (*writer)->pause_for_tests(true);
  for (int i = 0; i < 5; ++i) (void)(*writer)->push("line\n");
  (*writer)->pause_for_tests(false);
  ASSERT_TRUE((*writer)->drain(std::chrono::seconds(5)));
  EXPECT_EQ(captured.take(), (std::vector<std::string>{
                                 "WARN  tabulon_lib::log: log lines were dropped because the log queue was full"}));
}

}  // namespace
}  // namespace tabulon::log
