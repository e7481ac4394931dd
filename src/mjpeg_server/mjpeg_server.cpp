/*
 * Binds the listening socket and runs the accept loop. start_mjpeg_server fills the shared state,
 * binds, and only then starts the first accept. Its completion hands the socket and a slot to
 * serve_mjpeg_connection, or closes the socket, and starts the next accept; an error goes through
 * the retry timer instead. Acceptor and timer share one strand, so their handlers and the body of
 * stop() never overlap and the failure flag needs no lock.
 */
#include "mjpeg_server/mjpeg_server.h"

#include <fcntl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "mjpeg_server/server_shared.h"

namespace tabulon::mjpeg_server {
namespace {

namespace net = boost::asio;
using net::ip::tcp;

constexpr int kBacklog = 128;

void close_on_exec(int fd) { (void)::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }
// After an accept error such as running out of descriptors: wait before the next attempt
// instead of spinning, and keep serving the connections already open.
constexpr std::chrono::milliseconds kAcceptRetry{100};

class Listener : public MjpegServer, public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::any_io_executor executor, std::shared_ptr<ServerShared> shared)
      : executor_(executor), acceptor_(net::make_strand(executor)), retry_(acceptor_.get_executor()),
        shared_(std::move(shared)) {}

  // Each step runs only while ec is clear, so the error returned is that of the first step that
  // failed.
  base::Expected<void, std::string> bind(const std::string& address, std::uint16_t port) {
    boost::system::error_code ec;
    const auto ip = net::ip::make_address_v4(address, ec);
    if (ec) return base::unexpected(ec.message());
    const tcp::endpoint endpoint(ip, port);
    acceptor_.open(endpoint.protocol(), ec);
    // The program starts web processes after the server: none of them may inherit the port.
    if (!ec) close_on_exec(acceptor_.native_handle());
    // Takes effect only when set before bind; it lets a restarted server bind while old
    // connections on the port linger in TIME_WAIT.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(kBacklog, ec);
    if (ec) return base::unexpected(ec.message());
    // Read back from the socket because a requested port 0 is replaced by the one the system
    // chose; set before the first accept, since the Host check needs it.
    shared_->port = acceptor_.local_endpoint().port();
    return {};
  }

  void accept() {
    // Each connection gets a strand of its own, while the handler runs on the acceptor's. The
    // captured shared_ptr keeps the listener alive, so it must be owned by a shared_ptr before
    // this call.
    acceptor_.async_accept(net::make_strand(executor_),
                           [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
                             self->on_accept(ec, std::move(socket));
                           });
  }

  std::uint16_t port() const override { return shared_->port; }
  std::size_t open_streams() const override { return shared_->streams.load(); }

  void stop() override {
    // Callers may be on another thread, so the close and the cancel are moved onto the strand that
    // the handlers use.
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
      boost::system::error_code ignored;
      self->acceptor_.close(ignored);
      self->retry_.cancel();
    });
  }

 private:
  void on_accept(boost::system::error_code ec, tcp::socket socket) {
    // The second test catches an accept that had already completed when stop() closed the
    // acceptor; its socket closes as it goes out of scope.
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Said once per spell of failures: the retries of one spell repeat the same cause.
      if (!accept_failing_) shared_->diagnostics("MJPEG server could not accept a connection: " + ec.message());
      accept_failing_ = true;
      retry_.expires_after(kAcceptRetry);
      retry_.async_wait([self = shared_from_this()](boost::system::error_code wait_ec) {
        // A cancelled wait ends the loop. If the timer had already fired when stop() ran, this
        // accept fails on the closed acceptor and on_accept returns.
        if (!wait_ec) self->accept();
      });
      return;
    }
    accept_failing_ = false;
    close_on_exec(socket.native_handle());
    if (auto slot = shared_->connections->admit()) {
      serve_mjpeg_connection(std::move(socket), std::move(slot), shared_);
    } else {
      boost::system::error_code ignored;
      socket.close(ignored);
    }
    accept();
  }

  net::any_io_executor executor_;
  tcp::acceptor acceptor_;
  // Built from acceptor_'s executor, so it must stay declared after acceptor_.
  net::steady_timer retry_;
  bool accept_failing_ = false;
  std::shared_ptr<ServerShared> shared_;
};

}  // namespace

base::Expected<std::shared_ptr<MjpegServer>, std::string> start_mjpeg_server(
    net::any_io_executor executor, std::shared_ptr<camera::WorkerManager> workers, ServerOptions options,
    camera::Diagnostics diagnostics) {
  auto shared = std::make_shared<ServerShared>();
  shared->workers = std::move(workers);
  shared->options = options;
  shared->diagnostics = std::move(diagnostics);
  shared->connections = ConnectionSlots::create(options.max_connections);
  auto listener = std::make_shared<Listener>(executor, shared);
  auto bound = listener->bind(options.address, options.port);
  if (!bound) return base::unexpected(std::move(bound).error());
  listener->accept();
  return std::shared_ptr<MjpegServer>(listener);
}

void run_mjpeg_server(net::any_io_executor executor, std::shared_ptr<camera::WorkerManager> workers,
                      ServerOptions options, camera::Diagnostics diagnostics) {
  const std::string address = options.address + ":" + std::to_string(options.port);
  auto server = start_mjpeg_server(executor, std::move(workers), options, diagnostics);
  if (!server) {
    diagnostics("Failed to start MJPEG server: " + server.error());
    return;
  }
  diagnostics("MJPEG server listening on http://" + address + "/mjpeg?device=0");
  // The accept loop keeps the listener alive through its pending handler; nothing stops it.
}

}  // namespace tabulon::mjpeg_server
