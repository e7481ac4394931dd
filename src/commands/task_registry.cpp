/*
 * Keeps the stop flags by task id; the map and the loop share each flag, so it outlives its entry.
 */
#include "commands/task_registry.h"

#include <utility>

namespace tabulon::commands {

StopFlag Tasks::register_task(std::uint32_t id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  StopFlag replaced;
  {
    const std::lock_guard lock(mutex_);
    StopFlag& slot = flags_[id];
    replaced = std::exchange(slot, flag);
  }
  // Registering id 7 twice leaves the first flag true and the second false.
  if (replaced) replaced->exchange(true);
  return flag;
}

void Tasks::stop(std::uint32_t id) {
  StopFlag flag;
  {
    const std::lock_guard lock(mutex_);
    auto found = flags_.find(id);
    if (found == flags_.end()) return;
    flag = std::move(found->second);
    flags_.erase(found);
  }
  flag->exchange(true);
}

}  // namespace tabulon::commands
