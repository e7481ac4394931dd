#include "model/users/login_throttle.h"

#include <algorithm>

namespace tabulon::model {

std::chrono::milliseconds LoginThrottle::delay_after(std::size_t failures) const {
  if (failures < delays_.free_failures) return std::chrono::milliseconds(0);
  std::chrono::milliseconds delay = delays_.first;
  for (std::size_t doubled = delays_.free_failures; doubled < failures && delay < delays_.longest; ++doubled) {
    delay *= 2;
  }
  return std::min(delay, delays_.longest);
}

LoginThrottle::TimePoint LoginThrottle::admit(std::string_view username, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto found = users_.find(username);
  if (found == users_.end()) found = users_.emplace(std::string(username), UserAttempts{}).first;
  UserAttempts& user = found->second;
  const TimePoint at = std::max(now, user.next_check);
  ++user.checking;
  // The next attempt waits as if this one and every other still being checked had failed.
  user.next_check = at + delay_after(user.failures + user.checking);
  return at;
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
    user.next_check = std::max(user.next_check, now + delay_after(user.failures));
  }
  if (user.failures == 0 && user.checking == 0) users_.erase(found);
}

}  // namespace tabulon::model
