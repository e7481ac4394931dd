// The registry of stoppable long-running commands: a task id (the page channel's id) maps to the
// stop flag its loop reads. Registering an id that is present stops the earlier loop, so no loop is
// left that nothing can stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tabulon::commands {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

class Tasks {
 public:
  // A new flag, false, under `id`; a flag already there is set and replaced.
  StopFlag register_task(std::uint32_t id);
  // Removes the entry of `id` and sets its flag; an unknown id changes nothing.
  void stop(std::uint32_t id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, StopFlag> flags_;
};

}  // namespace tabulon::commands
