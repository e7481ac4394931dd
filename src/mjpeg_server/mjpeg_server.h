// The local camera stream server: HTTP/1.0 and 1.1 on the loopback address, answering GET /mjpeg
// with an endless multipart/x-mixed-replace stream of one camera's JPEG images. Each image is
// encoded once by the camera's worker and the same buffer is written to every client; a client
// has at most one write in flight and one that reads too slowly skips frames. Requests whose Host
// header names another server are refused (a web page cannot reach the camera by rebinding a
// name). Nothing a peer does holds the server's resources for long: a request must arrive whole
// within a deadline, the open connections and the concurrent streams are capped (idle connections
// give their slots up to new ones), and a failing accept (out of descriptors) is retried after a
// pause. Nor does a camera that gives no picture: a stream's 200 comes with its first picture, a
// camera without one by its worker's time-out is answered with its error, and a client that goes
// away frees its stream at once, picture or not.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/expected.h"
#include "camera/diagnostics.h"
#include "camera/worker_manager.h"

namespace tabulon::mjpeg_server {

struct ServerOptions {
  std::string address = "127.0.0.1";  // an IPv4 literal, never looked up
  std::uint16_t port = 9000;          // 0: any free port (tests)
  std::size_t max_streams = 32;
  // Every open connection counts, streams included. One beyond the cap takes the slot of the
  // connection that has waited longest for a request, which is closed; when every connection is
  // busy with a request or a stream, it is closed at once. Far below the process's descriptor
  // limit, so the rest of the program never runs out because of this server.
  std::size_t max_connections = 128;
  // A stream write that takes longer than this ends that client's stream. How long a stream may
  // wait for a picture is the camera worker's (WorkerTiming::picture_timeout).
  std::chrono::seconds stream_write_timeout{10};
  // A request must arrive whole within this time of the connection's opening (or of the arrival
  // of the request before it); a connection that sends nothing or half a request is closed then.
  std::chrono::seconds request_deadline{30};
  // The clock the deadline is measured on, and the longest real time between two looks at it
  // while a request is awaited: on the real clock one look at the deadline suffices; tests that
  // move a simulated clock look often.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::chrono::milliseconds deadline_check_interval = request_deadline;
};

class MjpegServer {
 public:
  virtual ~MjpegServer() = default;
  virtual std::uint16_t port() const = 0;
  // The streams open now, those still waiting for their first picture included.
  virtual std::size_t open_streams() const = 0;
  // Stops accepting; open connections end on their own.
  virtual void stop() = 0;
};

// Binds and starts accepting on `executor`. The error is the operating system's text.
base::Expected<std::shared_ptr<MjpegServer>, std::string> start_mjpeg_server(
    boost::asio::any_io_executor executor, std::shared_ptr<camera::WorkerManager> workers, ServerOptions options,
    camera::Diagnostics diagnostics);

// The program's server task: starts it and prints "MJPEG server listening on http://…" or
// "Failed to start MJPEG server: …". Never stopped; keeps the server alive itself.
void run_mjpeg_server(boost::asio::any_io_executor executor, std::shared_ptr<camera::WorkerManager> workers,
                      ServerOptions options = {}, camera::Diagnostics diagnostics = camera::stderr_diagnostics());

}  // namespace tabulon::mjpeg_server
