// Shared by the camera and stream-server suites: a simulated clock whose time the test releases
// step by step, a diagnostics sink that keeps the lines, a camera library that counts opens, and
// one whose camera stops giving pictures.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_worker.h"
#include "platform/camera/synthetic_camera.h"

namespace tabulon::camera::testing {

// Simulated time: a worker's pause advances it (and really waits 1 ms), but never past the limit the
// test has released, so what the worker does at a simulated moment does not depend on the machine.
class ManualClock {
 public:
  explicit ManualClock(std::chrono::milliseconds limit = std::chrono::hours(24 * 365)) : limit_(limit) {}

  WorkerClock clock() {
    return {[this] { return std::chrono::steady_clock::time_point(now_ms()); },
            [this](std::chrono::milliseconds d) { sleep(d); }};
  }
  std::chrono::milliseconds now_ms() {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void release_until(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    limit_ = limit;
    changed_.notify_all();
  }
  // Moves simulated time on by `d` at once, for a reader of the clock that never pauses on it.
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
    limit_ = std::max(limit_, now_);
    changed_.notify_all();
  }
  // Waits (really) until simulated time has reached `t`.
  bool wait_until_reached(std::chrono::milliseconds t) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return now_ >= t; });
  }
  ~ManualClock() { release_until(std::chrono::hours(24 * 365)); }

 private:
  void sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return now_ + d <= limit_; });
    now_ += d;
    changed_.notify_all();
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no busy loop, whatever the time asked for
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::milliseconds now_{0};
  std::chrono::milliseconds limit_;
};

class CollectedLines {
 public:
  Diagnostics sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      changed_.notify_all();
    };
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t count(std::string_view line) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  std::size_t count_starting(std::string_view prefix) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  bool wait_for(std::string_view line, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class CountingLibrary : public platform::camera::CameraLibrary {
 public:
  explicit CountingLibrary(std::vector<platform::camera::SyntheticCameraSpec> cameras)
      : inner_(platform::camera::make_synthetic_library(std::move(cameras))) {}
  explicit CountingLibrary(std::unique_ptr<platform::camera::CameraLibrary> inner) : inner_(std::move(inner)) {}
  base::Expected<std::vector<platform::camera::CameraDevice>, std::string> list_devices() override {
    return inner_->list_devices();
  }
  base::Expected<std::unique_ptr<platform::camera::OpenCamera>, std::string> open(std::uint32_t index) override {
    ++opens;
    return inner_->open(index);
  }
  std::atomic<int> opens{0};

 private:
  std::unique_ptr<platform::camera::CameraLibrary> inner_;
};

// Camera 0 gives `pictures` test-pattern frames and then none, as one unplugged while it streams
// or a broken driver: every later capture fails, or delivers a frame that is no image.
class StallingLibrary : public platform::camera::CameraLibrary {
 public:
  enum class Stall { CaptureFails, BrokenFrames };
  static constexpr platform::camera::SyntheticCameraSpec kPattern{platform::camera::PixelFormat::Yuyv, 32, 16};

  StallingLibrary(std::size_t pictures, Stall how) : pictures_(pictures), how_(how) {}

  base::Expected<std::vector<platform::camera::CameraDevice>, std::string> list_devices() override {
    return std::vector<platform::camera::CameraDevice>{{0, "Stalling camera", "stalling:0"}};
  }
  base::Expected<std::unique_ptr<platform::camera::OpenCamera>, std::string> open(std::uint32_t index) override {
    if (index != 0) return base::unexpected(platform::camera::no_camera_text(index));
    return std::unique_ptr<platform::camera::OpenCamera>(std::make_unique<Camera>(pictures_, how_));
  }

 private:
  class Camera : public platform::camera::OpenCamera {
   public:
    Camera(std::size_t pictures, Stall how) : pictures_(pictures), how_(how) {}
    base::Expected<platform::camera::CapturedFrame, std::string> capture() override {
      if (captured_ < pictures_) return platform::camera::synthetic_frame(kPattern, captured_++);
      if (how_ == Stall::CaptureFails) return base::unexpected(std::string("the camera is gone"));
      return platform::camera::CapturedFrame{platform::camera::PixelFormat::Mjpeg, kPattern.width, kPattern.height,
                                             {0x00, 0x01}};
    }
    platform::camera::CameraFormat format() const override {
      return {kPattern.width, kPattern.height, 30, kPattern.pixel_format};
    }

   private:
    std::size_t pictures_;
    Stall how_;
    std::size_t captured_ = 0;
  };

  std::size_t pictures_;
  Stall how_;
};

}  // namespace tabulon::camera::testing
