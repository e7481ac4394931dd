// The hardware service as the commands and the port polling share it. Everything that works on the
// service runs on one thread of its own, one job at a time in the order posted: that order is the
// service's lock. A job may block (a send waiting for room, the pause after a connect, a port
// detection) without occupying a command worker; pauses between polls are timers, not jobs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "hardware/hardware_service.h"

namespace tabulon::hardware {

struct ServiceTimings {
  std::chrono::milliseconds connect_pause{1000};  // held after queueing a connect
  std::chrono::milliseconds poll_pause{1000};     // between two port detections of a poll
};

class SharedHardwareService {
 public:
  using Job = std::function<void(HardwareService&)>;

  SharedHardwareService(HardwareService service, ServiceTimings timings = {});
  SharedHardwareService(const SharedHardwareService&) = delete;
  SharedHardwareService& operator=(const SharedHardwareService&) = delete;
  ~SharedHardwareService() { shut_down(); }

  // Runs the jobs already posted, then closes the service: its task ends and lets go of the
  // application handle. Later posts are dropped. The program never calls it; tests do.
  void shut_down();

  // Runs `job` on the service thread after every job posted before it.
  void post(Job job);
  // Posts `job` once `delay` has passed.
  void post_after(std::chrono::milliseconds delay, Job job);

  const ServiceTimings& timings() const { return timings_; }

 private:
  HardwareService service_;
  ServiceTimings timings_;
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace tabulon::hardware
