// The log-in throttle's arithmetic on a made-up clock: free attempts, the doubling wait and its
// cap, the reset by a success, one user's failures never slowing another, and attempts posted at
// once: checked together, never later than the cap after they were made, a few of them waiting.
#include "model/users/login_throttle.h"

#include <gtest/gtest.h>

#include <vector>

namespace tabulon::model {
namespace {

using namespace std::chrono_literals;
using TimePoint = LoginThrottle::TimePoint;

constexpr TimePoint kStart{1h};

// Each attempt is made the moment it may be, and fails at once; the waits it had to make.
std::vector<std::chrono::milliseconds> waits_of_failures(LoginThrottle& throttle, int attempts,
                                                         TimePoint start = kStart) {
  std::vector<std::chrono::milliseconds> waits;
  TimePoint now = start;
  for (int i = 0; i < attempts; ++i) {
    const LoginThrottle::Admission admission = throttle.admit("ann", now);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(admission.at - now));
    if (admission.ticket) {
      EXPECT_TRUE(throttle.begin("ann", *admission.ticket)) << i;
    }
    now = admission.at;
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
  EXPECT_EQ(throttle.admit("bob", later).at, later);
  throttle.ended("bob", false, later);

  const LoginThrottle::Admission ann = throttle.admit("ann", later);
  EXPECT_EQ(ann.at, kStart + 7s);
  ASSERT_TRUE(ann.ticket);
  ASSERT_TRUE(throttle.begin("ann", *ann.ticket));
  throttle.ended("ann", true, ann.at);
  EXPECT_EQ(waits_of_failures(throttle, 4, ann.at), (std::vector<std::chrono::milliseconds>{0ms, 0ms, 0ms, 1s}));
}

TEST(LoginThrottle, AttemptsPostedAtOnceWaitTogetherAndTheNewestFewKeepTheirPlaces) {
  LoginThrottle throttle;  // four may wait
  // Three are checked at once; counting those as failed, the rest wait a second, all of them.
  std::vector<LoginThrottle::Admission> admitted;
  for (int i = 0; i < 300; ++i) admitted.push_back(throttle.admit("ann", kStart));
  std::vector<LoginThrottle::Ticket> displaced;
  for (int i = 0; i < 300; ++i) {
    const LoginThrottle::Admission& a = admitted[i];
    EXPECT_EQ(a.at, i < 3 ? kStart : kStart + 1s) << i;
    EXPECT_EQ(a.ticket.has_value(), i >= 3) << i;
    if (a.displaced) displaced.push_back(*a.displaced);
  }
  // Each one beyond the fourth took the place of the oldest waiting: only the last four still wait.
  ASSERT_EQ(displaced.size(), 293u);
  for (int i = 0; i < 293; ++i) EXPECT_EQ(displaced[i], *admitted[3 + i].ticket) << i;
  for (int i = 3; i < 296; ++i) EXPECT_FALSE(throttle.begin("ann", *admitted[i].ticket)) << i;

  // The three checked at once fail late; the four waiting still begin at their time, together.
  for (int i = 0; i < 3; ++i) throttle.ended("ann", false, kStart + 900ms);
  for (int i = 296; i < 300; ++i) EXPECT_TRUE(throttle.begin("ann", *admitted[i].ticket)) << i;
  // While those four are checked, a new attempt counts them as failed: seven failures, 16 s.
  EXPECT_EQ(throttle.admit("ann", kStart + 1s).at, kStart + 17s);
}

TEST(LoginThrottle, NoAttemptWaitsLongerThanTheCapAfterItWasMade) {
  LoginThrottle throttle;
  (void)waits_of_failures(throttle, 12);  // the next wait is a minute
  // Ten checks under way on top of twelve failures: still a minute from the attempt at most.
  const TimePoint now = kStart + 10min;
  for (int i = 0; i < 10; ++i) {
    const LoginThrottle::Admission a = throttle.admit("ann", now);
    if (a.ticket) {
      ASSERT_TRUE(throttle.begin("ann", *a.ticket));
    }
  }
  EXPECT_EQ(throttle.admit("ann", now).at, now + 60s);
}

}  // namespace
}  // namespace tabulon::model
