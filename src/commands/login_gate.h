// What a log-in needs besides the model: the per-user throttle with its clock, a way to run the
// rest of a delayed attempt later (so that a waiting attempt holds no worker), and the password
// check, which is slow on purpose and so runs outside the model lock. The start-up registers one
// in the managed state; tests register one on a simulated clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "model/users/login_throttle.h"
#include "model/users/password_hash.h"

namespace tabulon::commands {

struct LoginGate {
  using TimePoint = model::LoginThrottle::TimePoint;
  using Clock = std::function<TimePoint()>;
  // Runs `work` at `at` or soon after, on some thread, never on the caller's.
  using RunAt = std::function<void(TimePoint at, std::function<void()> work)>;
  using Check = std::function<model::PasswordCheck(std::string_view stored, std::string_view digest)>;

  LoginGate(model::LoginDelays delays, Clock now, RunAt run_at, Check check = model::check_password)
      : throttle(delays), now(std::move(now)), run_at(std::move(run_at)), check(std::move(check)) {}

  model::LoginThrottle throttle;
  Clock now;
  RunAt run_at;
  Check check;
};

// The program's gate: the steady clock, the default delays, and delayed attempts run by timers on
// `executor`.
std::shared_ptr<LoginGate> login_gate_on(boost::asio::any_io_executor executor);

}  // namespace tabulon::commands
