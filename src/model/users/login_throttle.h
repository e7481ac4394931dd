// How log-in attempts for one user are slowed after failures. The first few attempts are checked
// at once; once `free_failures` attempts in a row have failed, the next check waits: `first`, then
// twice as long after each further failure, at most `longest`. A success clears the count. An
// attempt still being checked counts as a failure until it ends.
//
// An attempt that must wait is given its time when it arrives, from the failures and the checks
// under way then, and never later than `longest` after its arrival: waiting attempts do not push
// one another back, so attempts posted together are checked together. At most `most_waiting`
// attempts wait for one user; a newer one takes the place of the oldest, which the caller answers
// at once. Times come from the caller (a steady clock), so the throttle never reads a clock or
// waits itself. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon::model {

struct LoginDelays {
  std::size_t free_failures = 3;
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{60000};
  std::size_t most_waiting = 4;
};

class LoginThrottle {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Ticket = std::uint64_t;

  struct Admission {
    // When the attempt may be checked: the time of its arrival, or later.
    TimePoint at;
    // Set when it waits: the name of its place until begin() is called with it.
    std::optional<Ticket> ticket;
    // A waiting attempt whose place this one took: it will never be checked.
    std::optional<Ticket> displaced;
  };

  explicit LoginThrottle(LoginDelays delays = {}) : delays_(delays) {}

  // Admits one attempt for `username` made at `now`. One checked at once must end with ended();
  // one that waits must first be begun with its ticket when its time has come.
  Admission admit(std::string_view username, TimePoint now);
  // A waiting attempt's time has come and its check begins. False when it no longer waits (its
  // place was taken); it must not be checked then.
  bool begin(std::string_view username, Ticket ticket);
  void ended(std::string_view username, bool succeeded, TimePoint now);

  // The wait after `failures` failures in a row.
  std::chrono::milliseconds delay_after(std::size_t failures) const;

  const LoginDelays& delays() const { return delays_; }

 private:
  struct UserAttempts {
    std::size_t failures = 0;    // ended attempts that failed, in a row
    std::size_t checking = 0;    // attempts begun that have not ended
    TimePoint next_check{};      // after the last failure, no check before this
    std::deque<Ticket> waiting;  // oldest first
  };

  LoginDelays delays_;
  std::mutex mutex_;
  Ticket next_ticket_ = 1;
  std::map<std::string, UserAttempts, std::less<>> users_;
};

}  // namespace tabulon::model
