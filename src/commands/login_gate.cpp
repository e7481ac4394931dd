/*
 * Decides whether a log-in attempt goes on now or waits for its time, and limits how many password
 * hashes queue up. A waiting attempt stays in waiting_ under its ticket until its timer calls
 * release, which runs or refuses it, or until a later attempt displaces it. mutex_ guards the
 * throttle, the waiting attempts and the counters; answers, hashes and log writes happen after it
 * is let go.
 */
#include "commands/login_gate.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "base/excerpt.h"
#include "platform/log/log.h"

namespace tabulon::commands {
namespace {

// A log-in may name anyone, at any length: the records quote the name as base::excerpt cuts it.
void tell_unchecked(std::string_view username, std::size_t count) {
  log::warn(kUsersTarget, "log-in attempts answered without a check",
            {{"user", base::excerpt(username)}, {"attempts", std::to_string(count)}});
}

}  // namespace

bool LoginGate::enter(std::string_view username, const std::function<WaitingAttempt()>& make_waiting) {
  WaitingAttempt displaced;
  Cancel cancel_displaced;
  {
    std::lock_guard lock(mutex_);
    const model::LoginThrottle::Admission admission = throttle_.admit(username, now());
    // No ticket means the caller goes on at once, and make_waiting is not called.
    if (!admission.ticket) return true;
    const model::LoginThrottle::Ticket ticket = *admission.ticket;
    Waiting& waiting = waiting_[ticket];
    waiting.username = std::string(username);
    // This call and run_at_ are made under the mutex, so neither may call back into the gate. A
    // timer that fires at once on another thread waits in release until the entry is complete.
    waiting.attempt = make_waiting();
    waiting.cancel = run_at_(admission.at, [gate = weak_from_this(), ticket] {
      if (auto self = gate.lock()) self->release(ticket);
    });
    if (admission.displaced) {
      const auto place = waiting_.find(*admission.displaced);
      if (place != waiting_.end()) {
        displaced = std::move(place->second.attempt);
        cancel_displaced = std::move(place->second.cancel);
        waiting_.erase(place);
      }
    }
  }
  // Answered and forgotten at once: a flood of attempts leaves no timer and no text behind.
  if (cancel_displaced) cancel_displaced();
  if (displaced.refuse) displaced.refuse();
  return false;
}

void LoginGate::release(model::LoginThrottle::Ticket ticket) {
  WaitingAttempt attempt;
  bool begun = false;
  std::string username;
  std::size_t held_back = 0;
  {
    std::lock_guard lock(mutex_);
    // A cancel can come too late for a timer that has already fired; the missing ticket then ends
    // it here, so no attempt is answered twice.
    const auto place = waiting_.find(ticket);
    if (place == waiting_.end()) return;  // its place was taken, and it was answered then
    begun = throttle_.begin(place->second.username, ticket);
    attempt = std::move(place->second.attempt);
    username = std::move(place->second.username);
    waiting_.erase(place);
    // The attempts refused since the last telling are told now, so a burst is never left untold.
    held_back = unchecked_.take_pending();
  }
  if (held_back > 0) tell_unchecked(username, held_back);
  if (begun) {
    attempt.run();
  } else {
    attempt.refuse();
  }
}

bool LoginGate::hash_in_turn(const std::function<std::function<void()>()>& make_work) {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    // Only work that has not started counts: a running hash has already left the count.
    if (hashes_waiting_ >= kMostHashesWaiting) return false;
    ++hashes_waiting_;
    work = make_work();
  }
  hash_in_turn_([gate = shared_from_this(), work = std::move(work)] {
    {
      std::lock_guard lock(gate->mutex_);
      --gate->hashes_waiting_;
    }
    work();
  });
  return true;
}

void LoginGate::answered_unchecked(std::string_view username) {
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = unchecked_.failed(now());
  }
  if (count > 0) tell_unchecked(username, count);
}

void LoginGate::unknown_user(std::string_view username) {
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = unknown_.failed(now());
  }
  // Zero means nothing is to be told now. A count of 1 is logged without a number; a count of 3
  // adds "attempts" 3.
  if (count == 0) return;
  log::Fields fields{{"user", base::excerpt(username)}};
  if (count > 1) fields.push_back({"attempts", std::to_string(count)});
  log::warn(kUsersTarget, "log-in failed: no such user", std::move(fields));
}

std::shared_ptr<LoginGate> login_gate_on(boost::asio::any_io_executor executor) {
  return std::make_shared<LoginGate>(
      model::LoginDelays{}, [] { return std::chrono::steady_clock::now(); },
      [executor](LoginGate::TimePoint at, std::function<void()> work) -> LoginGate::Cancel {
        // One strand per timer: the cancel comes from another thread than the one that waits.
        auto timer = std::make_shared<boost::asio::steady_timer>(boost::asio::make_strand(executor), at);
        // The handler holds the timer, keeping it alive until it fires or is cancelled; a
        // cancelled wait brings an error code and drops the work.
        timer->async_wait([timer, work = std::move(work)](const boost::system::error_code& ec) {
          if (!ec) work();
        });
        return [timer] { boost::asio::post(timer->get_executor(), [timer] { timer->cancel(); }); };
      },
      [hashes = boost::asio::make_strand(executor)](std::function<void()> work) {
        // All hashes share one strand, so they run one at a time in the order posted.
        boost::asio::post(hashes, std::move(work));
      });
}

}  // namespace tabulon::commands
