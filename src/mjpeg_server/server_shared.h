// What the listener and every connection of one server share.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <memory>
#include <string>

#include "camera/diagnostics.h"
#include "camera/worker_manager.h"
#include "mjpeg_server/connection_slots.h"
#include "mjpeg_server/mjpeg_server.h"

namespace tabulon::mjpeg_server {

struct ServerShared {
  std::shared_ptr<camera::WorkerManager> workers;
  ServerOptions options;
  camera::Diagnostics diagnostics;
  std::uint16_t port = 0;  // the bound port, for the Host check
  std::atomic<std::size_t> streams{0};
  // Only the listener admits connections.
  std::shared_ptr<ConnectionSlots> connections;
};

// Serves HTTP/1 requests on one accepted connection until it ends; the slot is released then.
void serve_mjpeg_connection(boost::asio::ip::tcp::socket socket, std::unique_ptr<ConnectionSlots::Slot> slot,
                            std::shared_ptr<ServerShared> shared);

}  // namespace tabulon::mjpeg_server
