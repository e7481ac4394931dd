// What the listener and every connection of one server share.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <memory>
#include <string>

#include "camera/diagnostics.h"
#include "camera/worker_manager.h"
#include "mjpeg_server/mjpeg_server.h"

namespace tabulon::mjpeg_server {

struct ServerShared {
  std::shared_ptr<camera::WorkerManager> workers;
  ServerOptions options;
  camera::Diagnostics diagnostics;
  std::uint16_t port = 0;  // the bound port, for the Host check
  std::atomic<std::size_t> streams{0};
  std::atomic<std::size_t> connections{0};
};

// Counts one open connection for as long as it lives. Only the listener takes one, so its test
// of the cap and the count agree.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<ServerShared> shared) : shared_(std::move(shared)) {
    shared_->connections.fetch_add(1);
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ConnectionSlot(ConnectionSlot&&) = delete;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot() { shared_->connections.fetch_sub(1); }

 private:
  std::shared_ptr<ServerShared> shared_;
};

// Serves HTTP/1 requests on one accepted connection until it ends; the slot is released then.
void serve_mjpeg_connection(boost::asio::ip::tcp::socket socket, std::unique_ptr<ConnectionSlot> slot,
                            std::shared_ptr<ServerShared> shared);

}  // namespace tabulon::mjpeg_server
