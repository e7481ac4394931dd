// How log-in attempts for one user are slowed after failures. The first few attempts are checked
// at once; once `free_failures` attempts in a row have failed, each further one waits: `first`,
// then twice as long each time, at most `longest`. A success clears the count. An attempt still
// being checked counts as a failure until it ends, so attempts posted all at once are spread out
// as if they had been made one after another. Times come from the caller (a steady clock), so the
// throttle never reads a clock or waits itself. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tabulon::model {

struct LoginDelays {
  std::size_t free_failures = 3;
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{60000};
};

class LoginThrottle {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit LoginThrottle(LoginDelays delays = {}) : delays_(delays) {}

  // Admits one attempt for `username` made at `now`: the time at which it may be checked (`now`
  // itself, or later). Every admitted attempt must end with exactly one call of ended().
  TimePoint admit(std::string_view username, TimePoint now);
  void ended(std::string_view username, bool succeeded, TimePoint now);

  // The wait after `failures` failures in a row.
  std::chrono::milliseconds delay_after(std::size_t failures) const;

 private:
  struct UserAttempts {
    std::size_t failures = 0;   // ended attempts that failed, in a row
    std::size_t checking = 0;   // admitted attempts that have not ended
    TimePoint next_check{};     // no attempt is checked before this
  };

  LoginDelays delays_;
  std::mutex mutex_;
  std::map<std::string, UserAttempts, std::less<>> users_;
};

}  // namespace tabulon::model
