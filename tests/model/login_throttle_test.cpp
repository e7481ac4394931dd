// The log-in throttle's arithmetic on a made-up clock: free attempts, the doubling wait and its
// cap, the reset by a success, one user's failures never slowing another, and attempts posted at
// once spread out as if made one after another.
#include "model/users/login_throttle.h"

#include <gtest/gtest.h>

#include <vector>

namespace tabulon::model {
namespace {

using namespace std::chrono_literals;
using TimePoint = LoginThrottle::TimePoint;

constexpr TimePoint kStart{1h};

// Each attempt is made the moment it may be, and fails at once; the waits it had to make.
std::vector<std::chrono::milliseconds> waits_of_failures(LoginThrottle& throttle, int attempts) {
  std::vector<std::chrono::milliseconds> waits;
  TimePoint now = kStart;
  for (int i = 0; i < attempts; ++i) {
    const TimePoint at = throttle.admit("ann", now);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - now));
    now = at;
    throttle.ended("ann", false, now);
  }
  return waits;
}

TEST(LoginThrottle, AfterThreeFailuresEachAttemptWaitsTwiceAsLongUpToAMinute) {
  LoginThrottle throttle;
  EXPECT_EQ(waits_of_failures(throttle, 11),
            (std::vector<std::chrono::milliseconds>{0ms, 0ms, 0ms, 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}));
}

TEST(LoginThrottle, ASuccessClearsTheCountAndOtherUsersAreNeverSlowed) {
  LoginThrottle throttle;
  (void)waits_of_failures(throttle, 5);  // the fifth failed at 3 s; the next attempt waits until 7 s
  const TimePoint later = kStart + 4s;
  EXPECT_EQ(throttle.admit("bob", later), later);
  throttle.ended("bob", false, later);

  const TimePoint at = throttle.admit("ann", later);
  EXPECT_EQ(at, kStart + 7s);
  throttle.ended("ann", true, at);
  EXPECT_EQ(waits_of_failures(throttle, 4), (std::vector<std::chrono::milliseconds>{0ms, 0ms, 0ms, 1s}));
}

TEST(LoginThrottle, AttemptsPostedAtOnceAreSpreadAsIfMadeInTurn) {
  LoginThrottle throttle;
  std::vector<TimePoint> slots;
  for (int i = 0; i < 6; ++i) slots.push_back(throttle.admit("ann", kStart));
  EXPECT_EQ(slots, (std::vector<TimePoint>{kStart, kStart, kStart, kStart + 1s, kStart + 3s, kStart + 7s}));
  // A failure that ends late pushes the next attempt past its end as well.
  for (int i = 0; i < 6; ++i) throttle.ended("ann", false, kStart + 20s);
  EXPECT_EQ(throttle.admit("ann", kStart + 20s), kStart + 20s + 8s);
}

}  // namespace
}  // namespace tabulon::model
