// What the user commands need besides the model: the per-user log-in throttle with its clock, the
// attempts that wait for their time (each run later, so that a waiting attempt holds no worker),
// and the password check and hash, which are slow on purpose and so run outside the model lock.
// The start-up registers one in the managed state; tests register one on a simulated clock.
// Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "model/users/login_throttle.h"
#include "model/users/password_hash.h"
#include "platform/log/failure_report.h"
#include "wire/expected.h"

namespace tabulon::commands {

class LoginGate : public std::enable_shared_from_this<LoginGate> {
 public:
  using TimePoint = model::LoginThrottle::TimePoint;
  using Clock = std::function<TimePoint()>;
  // Stops a work that run_at was given from running; harmless once it has run.
  using Cancel = std::function<void()>;
  // Runs `work` at `at` or soon after, on some thread, never on the caller's.
  using RunAt = std::function<Cancel(TimePoint at, std::function<void()> work)>;
  using Check = std::function<model::PasswordCheck(std::string_view stored, std::string_view digest)>;
  using Hash = std::function<wire::Expected<std::string, std::string>(std::string_view digest)>;

  // An attempt that must wait: `run` checks and answers it when its time comes; `refuse` answers it
  // at once when a newer attempt takes its place. Exactly one of the two is called.
  struct WaitingAttempt {
    std::function<void()> run;
    std::function<void()> refuse;
  };

  LoginGate(model::LoginDelays delays, Clock now, RunAt run_at, Check check = model::check_password,
            Hash hash = model::hash_password)
      : now(std::move(now)),
        check(std::move(check)),
        hash(std::move(hash)),
        throttle_(delays),
        run_at_(std::move(run_at)) {}

  // Lets one attempt for `username` in. True: it is checked now, on the caller's thread, which
  // reports its outcome with ended(). False: it waits, and `make_waiting` was called once for what
  // to do with it; its `run` reports the outcome with ended() in the same way.
  bool enter(std::string_view username, const std::function<WaitingAttempt()>& make_waiting);
  void ended(std::string_view username, bool succeeded) { throttle_.ended(username, succeeded, now()); }

  // Counts one attempt answered without a check (its place taken, or a password no user can have)
  // for the log: told at most once a second with the count since the last telling.
  void answered_unchecked(std::string_view username);

  Clock now;
  Check check;
  Hash hash;

 private:
  struct Waiting {
    std::string username;
    WaitingAttempt attempt;
    Cancel cancel;
  };

  void release(model::LoginThrottle::Ticket ticket);

  model::LoginThrottle throttle_;
  RunAt run_at_;
  std::mutex mutex_;
  std::map<model::LoginThrottle::Ticket, Waiting> waiting_;
  log::FailureReport unchecked_;
};

// The program's gate: the steady clock, the default delays, and waiting attempts run by timers on
// `executor`.
std::shared_ptr<LoginGate> login_gate_on(boost::asio::any_io_executor executor);

}  // namespace tabulon::commands
