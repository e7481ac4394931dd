// The pause before a page whose web process ended is reloaded.
#include <gtest/gtest.h>

#include <vector>

#include "shell/desktop/reload_backoff.h"

namespace tabulon::shell::desktop {
namespace {

using namespace std::chrono_literals;

TEST(ReloadBackoff, ReloadsAtOnceThenBacksOffWhileThePageKeepsDyingAndStartsOverOnceItLived) {
  ReloadBackoff backoff;
  ReloadBackoff::TimePoint now{};
  struct Step {
    std::chrono::milliseconds after_last_end;
    std::chrono::milliseconds pause;
  };
  const std::vector<Step> steps = {
      {0ms, 0ms},         // the first end: reloaded at once
      {3s, 1s},           // dying again soon after: pauses that double
      {5s, 2s},     {5s, 4s},   {10s, 8s},  {20s, 16s}, {30s, 30s},
      {59s, 30s},         // never longer than 30 s
      {60s, 0ms},         // it lived a minute: at once again
      {1s, 1s},
  };
  for (const Step& step : steps) {
    now += step.after_last_end;
    EXPECT_EQ(backoff.process_ended(now), step.pause) << "at " << (now.time_since_epoch() / 1ms) << " ms";
  }
}

}  // namespace
}  // namespace tabulon::shell::desktop
