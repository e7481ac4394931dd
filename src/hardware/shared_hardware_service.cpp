#include "hardware/shared_hardware_service.h"

#include <exception>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/log/log.h"

namespace tabulon::hardware {

SharedHardwareService::SharedHardwareService(HardwareService service, ServiceTimings timings)
    : service_(std::move(service)), timings_(timings), work_(boost::asio::make_work_guard(context_)) {
  thread_ = std::thread([this] { context_.run(); });
}

void SharedHardwareService::shut_down() {
  // Waiting timers are dropped; jobs already queued still run.
  boost::asio::post(context_, [this] { context_.stop(); });
  work_.reset();
  // The last owner may let go on the service thread itself (a job's own reference).
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  if (thread_.joinable()) thread_.join();
  service_.close();
}

void SharedHardwareService::post(Job job) {
  boost::asio::post(context_, [this, job = std::move(job)] {
    // No exception may end the service thread.
    try {
      job(service_);
    } catch (const std::exception& e) {
      log::error(kHardwareTarget, std::string("A hardware service job failed: ") + e.what());
    }
  });
}

void SharedHardwareService::post_after(std::chrono::milliseconds delay, Job job) {
  auto timer = std::make_shared<boost::asio::steady_timer>(context_, delay);
  timer->async_wait([this, timer, job = std::move(job)](const boost::system::error_code& error) mutable {
    if (!error) post(std::move(job));
  });
}

}  // namespace tabulon::hardware
