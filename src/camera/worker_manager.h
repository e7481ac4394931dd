// The process's registry of camera capture workers: one worker thread and one frame broadcast per
// camera index in use. The first stream request for an index starts its worker; later ones only
// subscribe. A worker removes its own entry when it ends (idle or failed), which closes its
// broadcast and so every stream of that camera. The lock guards only the map and is never held
// while a broadcast is made, a thread started or a subscription taken. Safe from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/expected.h"
#include "camera/camera_worker.h"
#include "camera/frame_broadcast.h"

namespace tabulon::camera {

inline constexpr std::string_view kPoisonedText = "worker manager lock poisoned";

class WorkerManager : public std::enable_shared_from_this<WorkerManager> {
 public:
  // `library` must outlive every worker; the program keeps both for its whole run.
  static std::shared_ptr<WorkerManager> create(std::shared_ptr<platform::camera::CameraLibrary> library,
                                               WorkerTiming timing = {}, WorkerClock clock = {},
                                               Diagnostics diagnostics = stderr_diagnostics());

  // A subscription to camera `index`'s broadcast, starting its worker first when it has none.
  // Never waits for the camera. Fails with kPoisonedText after an earlier failure inside the lock,
  // or with the reason a worker thread could not be started.
  base::Expected<FrameReceiver, std::string> request_camera_stream(std::uint32_t index);

  // For tests: waits until every worker thread has finished, up to `timeout`.
  bool wait_for_no_workers(std::chrono::milliseconds timeout);

 private:
  WorkerManager() = default;
  void camera_worker_thread(std::uint32_t index, FrameSender sender);

  std::shared_ptr<platform::camera::CameraLibrary> library_;
  WorkerSetup setup_;

  std::mutex mutex_;
  bool poisoned_ = false;
  std::unordered_map<std::uint32_t, FrameSender> workers_;
  std::size_t running_threads_ = 0;
  std::condition_variable threads_changed_;
};

}  // namespace tabulon::camera
