// Builds page calls and records the one reply each gets, so that a test can wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/invoke_call.h"

namespace tabulon::commands::testing {

class CallRecorder {
 public:
  // A call whose reply is recorded under `id`, from the window `window`.
  InvokeCall call(int id, std::string command, InvokePayload payload, std::string window = "main") {
    InvokeCall call;
    call.command = std::move(command);
    call.payload = std::move(payload);
    call.window.label = std::move(window);
    call.responder = Responder([this, id](Reply reply) {
      std::lock_guard lock(mutex_);
      replies_[id].push_back(std::move(reply));
      changed_.notify_all();
    });
    return call;
  }

  // The first reply of call `id`, waiting up to a few seconds for it.
  std::optional<Reply> wait(int id) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !replies_[id].empty(); });
    if (replies_[id].empty()) return std::nullopt;
    return replies_[id].front();
  }

  // Every reply recorded so far for `id`, without waiting.
  std::vector<Reply> replies(int id) {
    std::lock_guard lock(mutex_);
    return replies_[id];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, std::vector<Reply>> replies_;
};

inline InvokePayload json_payload(const char* text) { return wire::Json::parse(text); }

}  // namespace tabulon::commands::testing
