#include "commands/login_gate.h"

#include <boost/asio/steady_timer.hpp>

namespace tabulon::commands {

std::shared_ptr<LoginGate> login_gate_on(boost::asio::any_io_executor executor) {
  return std::make_shared<LoginGate>(
      model::LoginDelays{}, [] { return std::chrono::steady_clock::now(); },
      [executor](LoginGate::TimePoint at, std::function<void()> work) {
        auto timer = std::make_shared<boost::asio::steady_timer>(executor, at);
        timer->async_wait([timer, work = std::move(work)](const boost::system::error_code&) { work(); });
      });
}

}  // namespace tabulon::commands
