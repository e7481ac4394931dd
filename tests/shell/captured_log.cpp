/*
 * Holds the process-wide log capture that tests read, installed as the log subscriber by the first
 * call of instance(), and checks through it that a second install is refused and that records name
 * the spans entered around them.
 */
#include <gtest/gtest.h>

#include "shell/fakes.h"

namespace tabulon::test {

CapturedLog& CapturedLog::instance() {
  static std::shared_ptr<CapturedLog> log = [] {
    auto created = std::make_shared<CapturedLog>();
    log::install_subscriber(created);
    return created;
  }();
  return *log;
}

namespace {

TEST(ProcessLogSubscriber, IsInstalledOnceAndCannotBeReplaced) {
  CapturedLog::instance();
  std::string error;
  EXPECT_FALSE(log::install_subscriber(std::make_shared<CapturedLog>(), &error));
  EXPECT_EQ(error, "a process-wide log subscriber is already installed");
}

TEST(ProcessLogSubscriber, RecordsCarryTheSpansEnteredOnTheirThread) {
  CapturedLog& captured = CapturedLog::instance();
  // Drops records left by earlier users of the shared capture, because the comparison below is on
  // the whole list.
  captured.take();
  const log::Span outer("run_app_startup", log::Level::Info, "tabulon_lib");
  {
    const auto entered = outer.enter();
    const log::Span inner("connect", log::Level::Info, "tabulon_lib::hardware", {{"port", "COM3"}});
    const auto inner_entered = inner.enter();
    log::error("tabulon_lib", "inside");
  }
  log::info("tabulon_lib", "outside");
  EXPECT_EQ(captured.take(), (std::vector<std::string>{"ERROR run_app_startup:connect: tabulon_lib: inside",
                                                       "INFO  tabulon_lib: outside"}));
}

}  // namespace
}  // namespace tabulon::test
