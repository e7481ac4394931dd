// One connection: read a request, answer it, and either read the next one (text answers keep the
// connection as HTTP allows) or stream frames until the camera's broadcast closes or the client
// goes away; a stream response closes the connection after it. A stream's head goes out with its
// first picture, so a camera that gives none is answered with its error status, not an empty
// stream. From the stream request on, the connection is read for the client's going away, which
// ends the stream at once, whether or not a picture is being written to it. Each request must
// arrive whole within the deadline, counted from the opening or from the arrival of the request
// before it; while it waits for one, a newer connection may take its slot and close it.
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "mjpeg_server/request_rules.h"
#include "mjpeg_server/server_shared.h"

namespace tabulon::mjpeg_server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";
// What a stream's client may send after its request (a pipelined request, say) before the
// connection is closed: a browser sends nothing, and the server reads it only to see it go.
constexpr std::size_t kIgnoredBytesAfterStreamRequest = std::size_t{64} * 1024;

bool is_expected_end(const beast::error_code& ec) {
  return ec == net::error::operation_aborted || ec == http::error::end_of_stream || ec == net::error::eof ||
         ec == net::error::connection_reset || ec == net::error::broken_pipe || ec == beast::error::timeout;
}

// Counts one open stream for as long as it lives.
class StreamSlot {
 public:
  explicit StreamSlot(std::shared_ptr<ServerShared> shared) : shared_(std::move(shared)) {}
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;
  ~StreamSlot() { shared_->streams.fetch_sub(1); }

 private:
  std::shared_ptr<ServerShared> shared_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(net::ip::tcp::socket socket, std::unique_ptr<ConnectionSlots::Slot> connection,
              std::shared_ptr<ServerShared> shared)
      : stream_(std::move(socket)), deadline_timer_(stream_.get_executor()), connection_(std::move(connection)),
        shared_(std::move(shared)) {}

  void start() {
    request_deadline_ = shared_->options.now() + shared_->options.request_deadline;
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::read_request, shared_from_this()));
  }

 private:
  void read_request() {
    request_ = {};
    awaiting_request_ = true;
    connection_->awaiting_request(closer());
    watch_deadline();
    http::async_read(stream_, buffer_, request_, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

  // Looks at the clock when the deadline should have come (or sooner, as the options say) and
  // closes the connection once it has passed without a whole request.
  void watch_deadline() {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(request_deadline_ -
                                                                                 shared_->options.now());
    deadline_timer_.expires_after(
        std::clamp(remaining, std::chrono::milliseconds(0), shared_->options.deadline_check_interval));
    deadline_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->awaiting_request_) return;
      if (self->shared_->options.now() >= self->request_deadline_) return self->close();
      self->watch_deadline();
    });
  }

  void on_read(beast::error_code ec, std::size_t) {
    awaiting_request_ = false;
    deadline_timer_.cancel();
    if (ec == http::error::end_of_stream) return close();
    if (ec) return fail(ec);
    if (!connection_->request_arrived()) return close();  // its slot went to a newer connection
    // The next request, on a connection kept open, is due within the deadline of this one's arrival.
    request_deadline_ = shared_->options.now() + shared_->options.request_deadline;
    handle_request();
  }

  void handle_request() {
    const RequestVerdict verdict = judge_request(request_, shared_->port);
    switch (verdict.kind) {
      case RequestVerdict::Kind::BadRequest: return send_text(http::status::bad_request, "Bad request");
      case RequestVerdict::Kind::Forbidden: return send_text(http::status::forbidden, "Forbidden");
      case RequestVerdict::Kind::NotFound: return send_text(http::status::not_found, "Not found");
      case RequestVerdict::Kind::Stream: break;
    }
    if (shared_->streams.fetch_add(1) >= shared_->options.max_streams) {
      shared_->streams.fetch_sub(1);
      return send_text(http::status::service_unavailable, "Too many streams");
    }
    slot_.emplace(shared_);
    auto receiver = shared_->workers->request_camera_stream(verdict.camera);
    if (!receiver) {
      slot_.reset();
      return send_text(http::status::internal_server_error, "Camera error: " + receiver.error());
    }
    receiver_.emplace(std::move(*receiver));
    watch_departure();
    await_first_picture();
  }

  // The connection is read from now on only to see the client go (end of file, a reset), which
  // releases the stream's slot and subscription at once; nothing else would notice it while no
  // picture is written. The bytes read are dropped.
  void watch_departure() {
    stream_.socket().async_read_some(net::buffer(departure_buffer_),
                                     beast::bind_front_handler(&HttpSession::on_departure_read, shared_from_this()));
  }

  void on_departure_read(beast::error_code ec, std::size_t bytes) {
    if (!receiver_) return;  // the stream has ended meanwhile
    ignored_bytes_ += bytes;
    if (!ec && ignored_bytes_ <= kIgnoredBytesAfterStreamRequest) return watch_departure();
    close();
  }

  // The stream's head waits for the first picture; should the broadcast close first (the camera
  // could not be opened, gave no picture in time or retired), the answer is the error instead.
  // That closes the connection, which has been read for the client's going away meanwhile.
  void await_first_picture() {
    if (!receiver_) return;  // the client has gone
    for (;;) {
      camera::FrameEvent event = receiver_->try_next();
      if (auto* frame = std::get_if<camera::FrameEvent::Frame>(&event.what)) {
        frame_ = std::move(frame->jpeg);
        return send_stream_header();
      }
      if (auto* lagged = std::get_if<camera::FrameEvent::Lagged>(&event.what)) {
        shared_->diagnostics("MJPEG subscriber lagged, skipped " + std::to_string(lagged->missed) + " frame(s)");
        continue;
      }
      if (std::holds_alternative<camera::FrameEvent::Closed>(event.what)) return refuse_stream();
      if (receiver_->wake_when_ready_to_read(waker(&HttpSession::await_first_picture))) return;
    }
  }

  void refuse_stream() {
    const camera::CameraReadiness readiness = receiver_->readiness();
    release_stream();
    keep_alive_ = false;
    send_text(http::status::internal_server_error,
              "Camera error: " + (readiness.kind == camera::CameraReadiness::Kind::Failed ? readiness.failure
                                                                                         : "the camera stopped"));
  }

  void release_stream() {
    receiver_.reset();
    slot_.reset();
  }

  // Closes this connection on its strand, from any thread, if it is still there.
  std::function<void()> closer() {
    return [session = weak_from_this(), executor = stream_.get_executor()] {
      net::post(executor, [session] {
        if (auto self = session.lock()) self->close();
      });
    };
  }

  // A wake-up from another thread that continues with `step` on this connection's strand. It
  // does not keep the connection: the receiver drops it with itself when the client goes.
  camera::Waker waker(void (HttpSession::*step)()) {
    return [session = weak_from_this(), executor = stream_.get_executor(), step] {
      net::post(executor, [session, step] {
        if (auto self = session.lock()) ((*self).*step)();
      });
    };
  }

  void send_text(http::status status, std::string text) {
    if (request_.method() == http::verb::head) {
      // A HEAD answer announces the text's length and carries no body.
      auto response = std::make_shared<http::response<http::empty_body>>(status, request_.version());
      response->set(http::field::content_type, kTextType);
      response->content_length(text.size());
      return write_message(std::move(response));
    }
    auto response = std::make_shared<http::response<http::string_body>>(status, request_.version());
    response->set(http::field::content_type, kTextType);
    response->body() = std::move(text);
    response->prepare_payload();
    write_message(std::move(response));
  }

  template <class Message>
  void write_message(std::shared_ptr<Message> response) {
    response->keep_alive(keep_alive_ && request_.keep_alive());
    Message& message = *response;
    http::async_write(stream_, message, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      if (ec) return self->fail(ec);
      if (response->need_eof()) return self->close();
      self->read_request();
    });
  }

  void send_stream_header() {
    chunked_ = request_.version() >= 11;
    stream_header_ = std::make_unique<http::response<http::empty_body>>(http::status::ok, request_.version());
    http::response<http::empty_body>& h = *stream_header_;
    h.set(http::field::content_type, "multipart/x-mixed-replace; boundary=frame");
    h.set(http::field::cache_control, "no-cache, no-store, must-revalidate");
    h.set(http::field::pragma, "no-cache");
    h.set(http::field::expires, "0");
    h.set(http::field::connection, "close");
    h.set("X-Accel-Buffering", "no");
    if (chunked_) h.chunked(true);
    header_serializer_ = std::make_unique<http::response_serializer<http::empty_body>>(h);
    stream_.expires_after(shared_->options.stream_write_timeout);
    http::async_write_header(stream_, *header_serializer_,
                             beast::bind_front_handler(&HttpSession::on_header_written, shared_from_this()));
  }

  void on_header_written(beast::error_code ec, std::size_t) {
    stream_.expires_never();
    if (ec) return fail(ec);
    if (!receiver_) return;  // the client has gone
    write_part(std::move(frame_));
  }

  void next_frame() {
    if (!receiver_) return;  // the client has gone
    for (;;) {
      camera::FrameEvent event = receiver_->try_next();
      if (auto* frame = std::get_if<camera::FrameEvent::Frame>(&event.what)) return write_part(std::move(frame->jpeg));
      if (auto* lagged = std::get_if<camera::FrameEvent::Lagged>(&event.what)) {
        shared_->diagnostics("MJPEG subscriber lagged, skipped " + std::to_string(lagged->missed) + " frame(s)");
        continue;
      }
      if (std::holds_alternative<camera::FrameEvent::Closed>(event.what)) return end_stream();
      if (receiver_->wake_when_ready_to_read(waker(&HttpSession::next_frame))) return;
    }
  }

  // One part: boundary, headers, the shared JPEG bytes and CR LF, written without copying the image.
  void write_part(camera::SharedFrame jpeg) {
    frame_ = std::move(jpeg);
    part_head_ = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(frame_->size()) + "\r\n\r\n";
    const std::array<net::const_buffer, 3> part = {net::buffer(part_head_), net::buffer(*frame_),
                                                    net::buffer(kCrLf.data(), kCrLf.size())};
    stream_.expires_after(shared_->options.stream_write_timeout);
    auto done = beast::bind_front_handler(&HttpSession::on_frame_written, shared_from_this());
    if (chunked_) {
      net::async_write(stream_, http::make_chunk(part), std::move(done));
    } else {
      net::async_write(stream_, part, std::move(done));
    }
  }

  void on_frame_written(beast::error_code ec, std::size_t) {
    stream_.expires_never();
    if (ec) return fail(ec);  // the client has gone
    frame_.reset();
    next_frame();
  }

  // The camera's broadcast has closed: end the body (no closing boundary) and the connection.
  void end_stream() {
    release_stream();
    if (!chunked_) return close();
    stream_.expires_after(shared_->options.stream_write_timeout);
    net::async_write(stream_, http::make_chunk_last(),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->fail(ec);
                       self->close();
                     });
  }

  // Also ends a stream: its slot and subscription go with the connection.
  void close() {
    release_stream();
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  void fail(const beast::error_code& ec) {
    if (!is_expected_end(ec)) shared_->diagnostics("Error serving connection: " + ec.message());
    close();
  }

  beast::tcp_stream stream_;
  net::steady_timer deadline_timer_;
  bool awaiting_request_ = false;
  std::chrono::steady_clock::time_point request_deadline_;
  std::unique_ptr<ConnectionSlots::Slot> connection_;
  std::shared_ptr<ServerShared> shared_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;

  bool keep_alive_ = true;  // false once the connection has been read outside a request

  std::optional<StreamSlot> slot_;
  std::optional<camera::FrameReceiver> receiver_;
  std::array<char, 512> departure_buffer_{};
  std::size_t ignored_bytes_ = 0;
  bool chunked_ = false;
  std::unique_ptr<http::response<http::empty_body>> stream_header_;
  std::unique_ptr<http::response_serializer<http::empty_body>> header_serializer_;
  camera::SharedFrame frame_;
  std::string part_head_;
};

}  // namespace

void serve_mjpeg_connection(net::ip::tcp::socket socket, std::unique_ptr<ConnectionSlots::Slot> slot,
                            std::shared_ptr<ServerShared> shared) {
  std::make_shared<HttpSession>(std::move(socket), std::move(slot), std::move(shared))->start();
}

}  // namespace tabulon::mjpeg_server
