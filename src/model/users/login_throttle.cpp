/*
 * Keeps one record per user name, under one mutex, until no failure, check or waiting attempt is
 * left. admit() either starts the check or hands out a ticket; a ticket goes through begin(), and
 * both ways finish in ended(), whose result sets the delay for later attempts.
 */
#include "model/users/login_throttle.h"

#include <algorithm>

namespace tabulon::model {

std::chrono::milliseconds LoginThrottle::delay_after(std::size_t failures) const {
  if (failures < delays_.free_failures) return std::chrono::milliseconds(0);
  std::chrono::milliseconds delay = delays_.first;
  // With the default delays, 3 failures give 1 s, 4 give 2 s and 9 reach 64 s, cut to 60 s below.
  // Stopping at `longest` also keeps a large count from overflowing the delay.
  for (std::size_t doubled = delays_.free_failures; doubled < failures && delay < delays_.longest; ++doubled) {
    delay *= 2;
  }
  return std::min(delay, delays_.longest);
}

LoginThrottle::Admission LoginThrottle::admit(std::string_view username, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto found = users_.find(username);
  if (found == users_.end()) found = users_.emplace(std::string(username), UserAttempts{}).first;
  UserAttempts& user = found->second;
  // The checks under way count as failed; the attempts that wait beside this one do not.
  TimePoint at = std::max(now, user.next_check);
  if (user.checking > 0) at = std::max(at, now + delay_after(user.failures + user.checking));
  at = std::min(at, now + delays_.longest);
  Admission admission{at, std::nullopt, std::nullopt};
  if (at <= now) {
    ++user.checking;
    return admission;
  }
  // The floor of 1 means the queue is not empty when front() is read, even with `most_waiting` at
  // 0.
  if (user.waiting.size() >= std::max<std::size_t>(delays_.most_waiting, 1)) {
    admission.displaced = user.waiting.front();
    user.waiting.pop_front();
  }
  admission.ticket = next_ticket_++;
  user.waiting.push_back(*admission.ticket);
  return admission;
}

bool LoginThrottle::begin(std::string_view username, Ticket ticket) {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(username);
  if (found == users_.end()) return false;
  UserAttempts& user = found->second;
  const auto place = std::find(user.waiting.begin(), user.waiting.end(), ticket);
  if (place == user.waiting.end()) return false;
  user.waiting.erase(place);
  ++user.checking;
  return true;
}

void LoginThrottle::ended(std::string_view username, bool succeeded, TimePoint now) {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(username);
  if (found == users_.end()) return;
  UserAttempts& user = found->second;
  if (user.checking > 0) --user.checking;
  if (succeeded) {
    user.failures = 0;
    user.next_check = TimePoint{};
  } else {
    ++user.failures;
    // A failure reported with an earlier `now` cannot bring the next check forward.
    user.next_check = std::max(user.next_check, now + delay_after(user.failures));
  }
  // Waiting tickets keep the record alive, since begin() finds them only through it.
  if (user.failures == 0 && user.checking == 0 && user.waiting.empty()) users_.erase(found);
}

}  // namespace tabulon::model
