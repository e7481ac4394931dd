// What the user commands need besides the model: the per-user log-in throttle with its clock, the
// attempts that wait for their time (each run later, so that a waiting attempt holds no worker),
// and the password check and hash, which are slow on purpose and so run outside the model lock.
// The hashes of new passwords are made one at a time, in the order asked, so that however many
// users are added at once the other commands keep their workers. The start-up registers one in
// the managed state; tests register one on a simulated clock. Thread-safe.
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

#include "base/expected.h"
#include "model/users/login_throttle.h"
#include "model/users/password_hash.h"
#include "platform/log/failure_report.h"

namespace tabulon::commands {

// The log target of the user commands and of their gate.
inline constexpr std::string_view kUsersTarget = "tabulon_lib::commands::users";

class LoginGate : public std::enable_shared_from_this<LoginGate> {
 public:
  using TimePoint = model::LoginThrottle::TimePoint;
  using Clock = std::function<TimePoint()>;
  // Stops a work that run_at was given from running; harmless once it has run.
  using Cancel = std::function<void()>;
  // Runs `work` at `at` or soon after, on some thread, never on the caller's.
  using RunAt = std::function<Cancel(TimePoint at, std::function<void()> work)>;
  using Check = std::function<model::PasswordCheck(std::string_view stored, std::string_view digest)>;
  using Hash = std::function<base::Expected<std::string, std::string>(std::string_view digest)>;
  // Runs each `work` given to it later, one at a time, in the order given, never on the caller's
  // thread.
  using RunInTurn = std::function<void(std::function<void()> work)>;

  // Hashes that may wait for their turn at once; beyond them a new one is refused. Each holds a
  // name and a digest, a few hundred bytes, and costs a tenth of a second of one worker.
  static constexpr std::size_t kMostHashesWaiting = 64;

  // An attempt that must wait: `run` checks and answers it when its time comes; `refuse` answers it
  // at once when a newer attempt takes its place. Exactly one of the two is called.
  struct WaitingAttempt {
    std::function<void()> run;
    std::function<void()> refuse;
  };

  LoginGate(model::LoginDelays delays, Clock now, RunAt run_at, RunInTurn hash_in_turn,
            Check check = model::check_password, Hash hash = model::hash_password)
      : now(std::move(now)),
        check(std::move(check)),
        hash(std::move(hash)),
        throttle_(delays),
        run_at_(std::move(run_at)),
        hash_in_turn_(std::move(hash_in_turn)) {}

  // Lets one attempt for `username` in. True: it is checked now, on the caller's thread, which
  // reports its outcome with ended(). False: it waits, and `make_waiting` was called once for what
  // to do with it; its `run` reports the outcome with ended() in the same way.
  bool enter(std::string_view username, const std::function<WaitingAttempt()>& make_waiting);
  void ended(std::string_view username, bool succeeded) { throttle_.ended(username, succeeded, now()); }

  // Runs the work `make_work` makes (a hash with what follows it) in its turn. False, and nothing
  // is made, when kMostHashesWaiting are already waiting.
  bool hash_in_turn(const std::function<std::function<void()>()>& make_work);

  // Counts one attempt answered without a check (its place taken, or a password no user can have)
  // for the log: told at most once a second with the count since the last telling.
  void answered_unchecked(std::string_view username);

  // Logs a log-in that named no user: told at most once a second with the count since the last
  // telling, and the name cut to a user name's length, so that guessing names costs the log little.
  void unknown_user(std::string_view username);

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
  RunInTurn hash_in_turn_;
  std::mutex mutex_;
  std::size_t hashes_waiting_ = 0;
  std::map<model::LoginThrottle::Ticket, Waiting> waiting_;
  log::FailureReport unchecked_;
  log::FailureReport unknown_;
};

// The program's gate: the steady clock, the default delays, waiting attempts run by timers on
// `executor`, and the hashes in turn on a strand of it.
std::shared_ptr<LoginGate> login_gate_on(boost::asio::any_io_executor executor);

}  // namespace tabulon::commands
