#include "camera/worker_manager.h"

#include <pthread.h>

#include <optional>
#include <system_error>
#include <thread>

namespace tabulon::camera {

std::shared_ptr<WorkerManager> WorkerManager::create(std::shared_ptr<platform::camera::CameraLibrary> library,
                                                     WorkerTiming timing, WorkerClock clock,
                                                     Diagnostics diagnostics) {
  std::shared_ptr<WorkerManager> manager(new WorkerManager());
  manager->library_ = std::move(library);
  manager->setup_ = {manager->library_.get(), timing, std::move(clock), std::move(diagnostics)};
  return manager;
}

base::Expected<FrameReceiver, std::string> WorkerManager::request_camera_stream(std::uint32_t index) {
  // Looks up the entry; a failure inside the lock (only allocation can fail) poisons it for good.
  const auto find = [&]() -> base::Expected<std::optional<FrameSender>, std::string> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return base::unexpected(std::string(kPoisonedText));
    try {
      auto it = workers_.find(index);
      if (it == workers_.end()) return std::optional<FrameSender>();
      return std::optional<FrameSender>(it->second);
    } catch (...) {
      poisoned_ = true;
      return base::unexpected(std::string(kPoisonedText));
    }
  };

  auto existing = find();
  if (!existing) return base::unexpected(std::move(existing).error());
  if (*existing) return (*existing)->subscribe();

  FrameSender fresh;  // made outside the lock
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return base::unexpected(std::string(kPoisonedText));
    try {
      auto [it, inserted] = workers_.try_emplace(index, fresh);
      if (!inserted) {
        // Another request registered a worker meanwhile: subscribe to that one, start none.
        FrameSender winner = it->second;
        return winner.subscribe();
      }
      ++running_threads_;
    } catch (...) {
      poisoned_ = true;
      return base::unexpected(std::string(kPoisonedText));
    }
  }

  // Subscribed before the thread starts, so the stream sees the opening outcome and every frame.
  FrameReceiver receiver = fresh.subscribe();
  try {
    std::thread(&WorkerManager::camera_worker_thread, shared_from_this(), index, fresh).detach();
  } catch (const std::system_error& e) {
    // No worker runs for this entry: take it out again so a later request can try anew.
    std::lock_guard lock(mutex_);
    auto it = workers_.find(index);
    if (it != workers_.end() && it->second.same_broadcast(fresh)) workers_.erase(it);
    --running_threads_;
    threads_changed_.notify_all();
    return base::unexpected("cannot start camera worker " + std::to_string(index) + ": " + e.what());
  }
  return receiver;
}

void WorkerManager::camera_worker_thread(std::uint32_t index, FrameSender sender) {
  // Named, so that what the camera costs can be told apart from the rest of the process.
  pthread_setname_np(pthread_self(), ("camera-" + std::to_string(index)).substr(0, 15).c_str());
  // Nothing may escape the thread: an exception ends the worker as a failure does, reported, and
  // the entry goes as for any other end.
  const std::string worker = "camera worker " + std::to_string(index);
  try {
    auto result = camera_worker(index, sender, setup_);
    if (!result) {
      setup_.diagnostics(worker + " terminated with error: " + result.error());
      sender.report_failure(std::move(result).error());
    }
  } catch (const std::exception& e) {
    setup_.diagnostics(worker + " failed: " + e.what());
    sender.report_failure(e.what());
  } catch (...) {
    setup_.diagnostics(worker + " failed: an exception of unknown type");
    sender.report_failure("an exception of unknown type");
  }
  {
    std::lock_guard lock(mutex_);
    if (!poisoned_) {
      auto it = workers_.find(index);
      if (it != workers_.end() && it->second.same_broadcast(sender)) workers_.erase(it);
    }
  }
  {
    FrameSender last = std::move(sender);  // the last copy: the broadcast closes here
  }
  std::lock_guard lock(mutex_);
  --running_threads_;
  threads_changed_.notify_all();
}

bool WorkerManager::wait_for_no_workers(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return threads_changed_.wait_for(lock, timeout, [&] { return running_threads_ == 0; });
}

}  // namespace tabulon::camera
