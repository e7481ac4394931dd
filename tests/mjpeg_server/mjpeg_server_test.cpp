#include "mjpeg_server/mjpeg_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <thread>

#include "camera/camera_fakes.h"

namespace tabulon::mjpeg_server {
namespace {

using namespace std::chrono_literals;
using camera::testing::CollectedLines;
using camera::testing::CountingLibrary;
using camera::testing::ManualClock;
using platform::camera::PixelFormat;

// A plain blocking client with a time limit on every read, so a fault fails the test, not hangs it.
class Client {
 public:
  enum class When { Now, Later };
  // With When::Later the socket is made now and connect() connects it.
  explicit Client(std::uint16_t port, When when = When::Now) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (when == When::Now) connect();
  }
  void connect() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connected() const { return connected_; }

  void send(std::string_view text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }

  // Reads until `data_` holds at least `n` bytes; false on close or time-out.
  bool fill(std::size_t n) {
    while (data_.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 15000) <= 0) return false;
      char buf[65536];
      const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
      if (got <= 0) return false;
      data_.append(buf, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads until `marker` appears; returns everything up to and including it, and consumes it.
  std::optional<std::string> take_until(std::string_view marker) {
    for (;;) {
      const std::size_t at = data_.find(marker);
      if (at != std::string::npos) return take(at + marker.size());
      if (!fill(data_.size() + 1)) return std::nullopt;
    }
  }
  std::optional<std::string> take_exactly(std::size_t n) {
    if (!fill(n)) return std::nullopt;
    return take(n);
  }
  // True when the peer closes the connection (after whatever is still buffered, or still
  // streaming) within a generous bound.
  bool closed_by_peer() {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 15000) <= 0) return false;
      char buf[65536];
      const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
      if (got == 0) return true;
      if (got < 0) return true;
      data_.append(buf, static_cast<std::size_t>(got));
    }
    return false;
  }
  const std::string& pending() const { return data_; }
  // Drops the connection with a reset instead of an orderly close, as a crashed browser would.
  void reset() {
    const linger at_once{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    close();
  }

 private:
  std::string take(std::size_t n) {
    std::string out = data_.substr(0, n);
    data_.erase(0, n);
    return out;
  }
  std::uint16_t port_;
  int fd_ = -1;
  bool connected_ = false;
  std::string data_;
};

struct Response {
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (strcasecmp(n.c_str(), std::string(name).c_str()) == 0) return v;
    }
    return "<none>";
  }
};

std::optional<Response> read_head(Client& c) {
  auto head = c.take_until("\r\n\r\n");
  if (!head) return std::nullopt;
  Response r;
  std::size_t pos = head->find("\r\n");
  r.status_line = head->substr(0, pos);
  pos += 2;
  while (pos + 2 < head->size()) {
    const std::size_t end = head->find("\r\n", pos);
    const std::string line = head->substr(pos, end - pos);
    const std::size_t colon = line.find(": ");
    r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    pos = end + 2;
  }
  return r;
}

std::string get(std::string_view target, std::uint16_t port, std::string_view version = "HTTP/1.1") {
  return "GET " + std::string(target) + " " + std::string(version) + "\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\n\r\n";
}

// Cameras 0 and 1 stream, 2 cannot be opened and 3 opens but never gives a picture.
std::shared_ptr<CountingLibrary> test_cameras() {
  return std::make_shared<CountingLibrary>(std::vector<platform::camera::SyntheticCameraSpec>{
      {PixelFormat::Yuyv, 32, 16},
      {PixelFormat::Mjpeg, 32, 16},
      {PixelFormat::Rgb24, 8, 8, true, false},
      {PixelFormat::Yuyv, 32, 16, false, true}});
}

// Waits for a count the server reaches on its own thread; a generous bound only against a hang.
bool eventually(const std::function<bool()>& reached) {
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class MjpegServerTest : public ::testing::Test {
 protected:
  explicit MjpegServerTest(std::shared_ptr<CountingLibrary> library = test_cameras())
      : library_(std::move(library)) {
    start({});
  }

  void start(ServerOptions options) {
    options.port = 0;
    auto server = start_mjpeg_server(io_.get_executor(), workers_, options, lines_.sink());
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = *server;
    port_ = server_->port();
  }

  ~MjpegServerTest() override {
    server_->stop();
    clock_.release_until(24h * 365);
    EXPECT_TRUE(workers_->wait_for_no_workers(30s));
    work_.reset();
    io_.stop();
    thread_.join();
  }

  // The next part of an HTTP/1.1 chunked stream: the chunk's content.
  static std::optional<std::string> next_chunk(Client& c) {
    auto size_line = c.take_until("\r\n");
    if (!size_line) return std::nullopt;
    const std::size_t size = std::stoul(*size_line, nullptr, 16);
    auto body = c.take_exactly(size + 2);
    if (!body) return std::nullopt;
    return body->substr(0, size);
  }

  ManualClock clock_;
  CollectedLines lines_;
  std::shared_ptr<CountingLibrary> library_;
  std::shared_ptr<camera::WorkerManager> workers_ =
      camera::WorkerManager::create(library_, {}, clock_.clock(), lines_.sink());
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  std::thread thread_{[this] { io_.run(); }};
  std::shared_ptr<MjpegServer> server_;
  std::uint16_t port_ = 0;
};

// Checks one multipart part and returns its JPEG.
std::string check_part(const std::string& part) {
  const std::string prefix = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: ";
  EXPECT_EQ(part.rfind(prefix, 0), 0u) << part.substr(0, 80);
  const std::size_t end = part.find("\r\n\r\n", prefix.size());
  const std::string length_text = part.substr(prefix.size(), end - prefix.size());
  const std::size_t length = std::stoul(length_text);
  // 9 + 26 + 16 + digits + 4 + N + 2 bytes.
  EXPECT_EQ(part.size(), 9 + 26 + 16 + length_text.size() + 4 + length + 2);
  EXPECT_EQ(part.substr(part.size() - 2), "\r\n");
  const std::string jpeg = part.substr(end + 4, length);
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  return jpeg;
}

TEST_F(MjpegServerTest, OtherMethodsAndPathsAreNotFoundAndTheConnectionStaysOpen) {
  Client c(port_);
  ASSERT_TRUE(c.connected());
  for (const char* line : {"POST /mjpeg HTTP/1.1", "GET /mjpeg/ HTTP/1.1", "GET / HTTP/1.1", "GET /MJPEG HTTP/1.1",
                           "PUT /mjpeg?device=0 HTTP/1.1"}) {
    c.send(std::string(line) + "\r\nHost: localhost:" + std::to_string(port_) + "\r\nContent-Length: 0\r\n\r\n");
    auto head = read_head(c);
    ASSERT_TRUE(head) << line;
    EXPECT_EQ(head->status_line, "HTTP/1.1 404 Not Found") << line;
    EXPECT_EQ(head->header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(head->header("Content-Length"), "9");
    EXPECT_EQ(c.take_exactly(9), "Not found") << line;
  }
  // HEAD gets the status and the length, without a body.
  c.send("HEAD /mjpeg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
  auto head = read_head(c);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(head->header("Content-Length"), "9");
  EXPECT_EQ(library_->opens.load(), 0);
}

TEST_F(MjpegServerTest, RequestsNamingAnotherHostAreRefused) {
  const std::string port = std::to_string(port_);
  const std::vector<std::string> hosts = {"evil.example:" + port, "127.0.0.1:1" + port, "127.0.0.1",
                                         "localhost.evil:" + port, ""};
  for (const std::string& host : hosts) {
    Client c(port_);
    c.send("GET /mjpeg HTTP/1.1\r\n" + (host.empty() ? std::string() : "Host: " + host + "\r\n") + "\r\n");
    auto head = read_head(c);
    ASSERT_TRUE(head) << host;
    EXPECT_EQ(head->status_line, "HTTP/1.1 403 Forbidden") << host;
  }
  EXPECT_EQ(library_->opens.load(), 0);  // no camera was touched
}

TEST_F(MjpegServerTest, ARequestNamingItsHostTwiceIsABadRequest) {
  const std::string port = std::to_string(port_);
  for (const std::string& second : {"evil.example:" + port, "127.0.0.1:" + port}) {
    Client c(port_);
    c.send("GET /mjpeg HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nHost: " + second + "\r\n\r\n");
    auto head = read_head(c);
    ASSERT_TRUE(head) << second;
    EXPECT_EQ(head->status_line, "HTTP/1.1 400 Bad Request") << second;
  }
  EXPECT_EQ(library_->opens.load(), 0);
}

// Holds the process's descriptor limit at a value for one scope.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit tight = saved_;
    tight.rlim_cur = soft;
    applied_ = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit(ScopedDescriptorLimit&&) = delete;
  ScopedDescriptorLimit& operator=(ScopedDescriptorLimit&&) = delete;
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool applied() const { return applied_; }

 private:
  rlimit saved_{};
  bool applied_ = false;
};

TEST_F(MjpegServerTest, AnAcceptWithoutFreeDescriptorsIsReportedOnceAndRetriedUntilThereIsRoom) {
  Client waiting(port_, Client::When::Later);
  {
    // No descriptor left to accept with: the lowest free one is the limit.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    ScopedDescriptorLimit none_left(static_cast<rlim_t>(lowest_free));
    ASSERT_TRUE(none_left.applied());
    waiting.connect();  // the kernel completes the connection; the server cannot take it
    ASSERT_TRUE(lines_.wait_for("MJPEG server could not accept a connection: Too many open files"));
    // A few retries later the failure has still been said once.
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(lines_.count_starting("MJPEG server could not accept"), 1u);
  }
  // With descriptors free again the waiting connection is served, and so is a new one.
  waiting.send(get("/", port_));
  auto head = read_head(waiting);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 404 Not Found");
  Client next(port_);
  next.send(get("/", port_));
  ASSERT_TRUE(read_head(next));
}

TEST_F(MjpegServerTest, StreamsWithTheSixHeadersAndOneChunkPerPartOverHttp11) {
  Client c(port_);
  c.send("GET /mjpeg?device=1 HTTP/1.1\r\nHost: LocalHost:" + std::to_string(port_) + "\r\n\r\n");
  auto head = read_head(c);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 200 OK");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", "multipart/x-mixed-replace; boundary=frame"},
      {"Cache-Control", "no-cache, no-store, must-revalidate"},
      {"Pragma", "no-cache"},
      {"Expires", "0"},
      {"Connection", "close"},
      {"X-Accel-Buffering", "no"},
      {"Transfer-Encoding", "chunked"},
  };
  EXPECT_EQ(head->headers, expected);
  for (int i = 0; i < 3; ++i) {
    auto part = next_chunk(c);
    ASSERT_TRUE(part) << i;
    check_part(*part);
  }
}

TEST_F(MjpegServerTest, Http10ClientsGetThePartsUnframed) {
  Client c(port_);
  c.send(get("/mjpeg", port_, "HTTP/1.0"));
  auto head = read_head(c);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(head->header("Transfer-Encoding"), "<none>");
  EXPECT_EQ(head->header("Content-Length"), "<none>");
  for (int i = 0; i < 2; ++i) {
    auto start = c.take_until("Content-Length: ");
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: ");
    auto digits = c.take_until("\r\n\r\n");
    ASSERT_TRUE(digits);
    const std::size_t n = std::stoul(*digits);
    auto rest = c.take_exactly(n + 2);
    ASSERT_TRUE(rest);
    check_part(*start + *digits + *rest);
  }
}

TEST_F(MjpegServerTest, ClientsOfOneCameraReceiveTheSameImagesFromOneWorker) {
  clock_.release_until(0ms);  // the worker publishes its first image, then waits
  Client a(port_), b(port_);
  a.send(get("/mjpeg?device=0", port_));
  ASSERT_TRUE(read_head(a));  // comes with the first image
  ASSERT_TRUE(next_chunk(a));
  b.send(get("/mjpeg?id=0", port_));
  clock_.release_until(100ms);
  ASSERT_TRUE(read_head(b));
  for (int i = 0; i < 3; ++i) {
    auto pa = next_chunk(a), pb = next_chunk(b);
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(check_part(*pa), check_part(*pb)) << i;
  }
  EXPECT_EQ(library_->opens.load(), 1);
  Client other(port_);
  other.send(get("/mjpeg?device=1", port_));
  ASSERT_TRUE(read_head(other));
  EXPECT_EQ(library_->opens.load(), 2);
}

TEST_F(MjpegServerTest, ACameraThatCannotOpenGetsAnErrorStatus) {
  Client c(port_);
  c.send(get("/mjpeg?device=2", port_));
  auto head = read_head(c);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 500 Internal Server Error");
  const std::string body = "Camera error: synthetic camera: cannot open the device (injected)";
  EXPECT_EQ(head->header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(c.take_exactly(body.size()), body);
  EXPECT_TRUE(lines_.wait_for("camera worker 2 terminated with error: synthetic camera: cannot open the device (injected)"));
}

TEST_F(MjpegServerTest, TheWorkerRetiresFiveSecondsAfterItsLastClientLeft) {
  clock_.release_until(1000ms);
  {
    Client c(port_);
    c.send(get("/mjpeg", port_));
    ASSERT_TRUE(read_head(c));
    ASSERT_TRUE(next_chunk(c));
  }
  // The server notices the client has gone; 5 s of camera time later the worker retires.
  clock_.release_until(24h);
  ASSERT_TRUE(lines_.wait_for("camera worker 0 idle for 5s, retiring"));
  ASSERT_TRUE(workers_->wait_for_no_workers(30s));
  EXPECT_GE(clock_.now_ms(), 5000ms);  // at least the idle time after the stream began

  Client again(port_);
  again.send(get("/mjpeg", port_));
  ASSERT_TRUE(read_head(again));
  ASSERT_TRUE(next_chunk(again));
  EXPECT_EQ(library_->opens.load(), 2);
}

class CappedServerTest : public MjpegServerTest {
 protected:
  CappedServerTest() {
    server_->stop();
    ServerOptions options;
    options.max_streams = 1;
    start(options);
  }
};

TEST_F(CappedServerTest, StreamsBeyondTheCapAreRefusedUntilOneEnds) {
  std::optional<Client> first(std::in_place, port_);
  first->send(get("/mjpeg", port_));
  ASSERT_TRUE(read_head(*first));
  Client second(port_);
  second.send(get("/mjpeg", port_));
  auto refused = read_head(second);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status_line, "HTTP/1.1 503 Service Unavailable");
  first.reset();
  // The slot comes free once the server has noticed the first client is gone.
  bool streamed = false;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!streamed && std::chrono::steady_clock::now() < give_up) {
    Client retry(port_);
    retry.send(get("/mjpeg", port_));
    auto head = read_head(retry);
    ASSERT_TRUE(head);
    streamed = head->status_line == "HTTP/1.1 200 OK";
    if (!streamed) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(streamed);
}

// The request deadline on a simulated clock of its own, which only the test moves.
class DeadlineServerTest : public MjpegServerTest {
 protected:
  static constexpr std::size_t kConnections = 3;
  DeadlineServerTest() {
    server_->stop();
    ServerOptions options;
    options.max_connections = kConnections;
    options.now = request_clock_.clock().now;
    options.deadline_check_interval = 5ms;
    start(options);
  }

  // An idle connection the server holds: it answers a request on it.
  static bool still_served(Client& c, std::uint16_t port) {
    c.send(get("/", port));
    auto head = read_head(c);
    return head && head->status_line == "HTTP/1.1 404 Not Found" && c.take_exactly(9).has_value();
  }

  ManualClock request_clock_;
};

TEST_F(DeadlineServerTest, ASilentClientAndAHalfSentRequestAreClosedAtTheDeadline) {
  Client silent(port_), half(port_), in_time(port_);
  half.send("GET /mjpeg HTTP/1.1\r\nHo");
  // Answered: the server has taken all three connections (in order) before the clock moves.
  ASSERT_TRUE(still_served(in_time, port_));
  const std::string request = get("/", port_);
  in_time.send(request.substr(0, 10));
  request_clock_.advance(20s);
  in_time.send(request.substr(10));  // whole within the deadline: answered
  auto head = read_head(in_time);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 404 Not Found");
  ASSERT_TRUE(in_time.take_exactly(9));

  request_clock_.advance(10s);  // 30 s after they opened
  EXPECT_TRUE(silent.closed_by_peer());
  EXPECT_TRUE(half.closed_by_peer());
  // The answered connection's deadline counts from its last request.
  EXPECT_TRUE(still_served(in_time, port_));
  request_clock_.advance(30s);
  EXPECT_TRUE(in_time.closed_by_peer());
}

TEST_F(DeadlineServerTest, WithEverySlotTakenANewConnectionTakesTheSlotOfTheOneWaitingLongestForARequest) {
  // Three idle connections; the first one to open is the last to have asked for something.
  Client keeps_asking(port_), first_idle(port_), second_idle(port_);
  for (Client* c : {&first_idle, &second_idle, &keeps_asking}) ASSERT_TRUE(still_served(*c, port_));

  // Each newcomer is served, and the connection that has waited longest is closed for it.
  Client newcomer(port_);
  newcomer.send(get("/mjpeg", port_));
  auto head = read_head(newcomer);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 200 OK");
  ASSERT_TRUE(next_chunk(newcomer));
  EXPECT_TRUE(first_idle.closed_by_peer());
  EXPECT_EQ(first_idle.pending(), "");

  Client second(port_);
  ASSERT_TRUE(still_served(second, port_));
  EXPECT_TRUE(second_idle.closed_by_peer());
  EXPECT_TRUE(still_served(keeps_asking, port_));  // the newest waiting now, after `second`

  // A half-sent request counts as waiting, and a stream keeps its slot.
  second.send("GET /mjpeg HTTP/1.1\r\nHo");
  Client third(port_);
  ASSERT_TRUE(still_served(third, port_));
  EXPECT_TRUE(second.closed_by_peer());
  ASSERT_TRUE(next_chunk(newcomer));
}

TEST_F(DeadlineServerTest, WhenEveryConnectionIsBusyANewOneIsClosedAtOnceAndServedOnceThereIsRoom) {
  std::vector<std::unique_ptr<Client>> streams;
  for (std::size_t i = 0; i < kConnections; ++i) {
    streams.push_back(std::make_unique<Client>(port_));
    streams.back()->send(get("/mjpeg", port_));
    ASSERT_TRUE(read_head(*streams.back()));
  }
  Client refused(port_);
  refused.send(get("/mjpeg", port_));
  EXPECT_TRUE(refused.closed_by_peer());
  EXPECT_EQ(refused.pending(), "");
  for (auto& c : streams) ASSERT_TRUE(next_chunk(*c));

  // A stream that ends frees its slot once the server notices.
  streams.front().reset();
  bool served = false;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!served && std::chrono::steady_clock::now() < give_up) {
    Client next(port_);
    served = still_served(next, port_);
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

// Clients that come and go in every way a browser can: gone before asking, gone half-way through the
// request, gone after the answer's head, gone in the middle of a part, gone with a reset. All of them
// at once, round after round, against a server capped at as many streams as one round opens.
class ChurnServerTest : public MjpegServerTest {
 protected:
  static constexpr std::size_t kStreams = 8;
  ChurnServerTest() {
    server_->stop();
    ServerOptions options;
    options.max_streams = kStreams;
    start(options);
  }
};

TEST_F(ChurnServerTest, ClientsComingAndGoingLeaveTheServerServingWithNoStreamsOpen) {
  clock_.release_until(24h);  // frames flow: departures are noticed while a part is written, too
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < kStreams; ++i) clients.push_back(std::make_unique<Client>(port_));
    for (std::size_t i = 0; i < kStreams; ++i) {
      Client& c = *clients[i];
      ASSERT_TRUE(c.connected());
      switch (i % 5) {
        case 0:  // gone before asking
          break;
        case 1:  // gone half-way through the request line
          c.send("GET /mjp");
          break;
        default:
          c.send(get("/mjpeg", port_));
      }
    }
    for (std::size_t i = 0; i < kStreams; ++i) {
      Client& c = *clients[i];
      if (i % 5 < 2) continue;
      // The previous round's streams may not all have been noticed gone yet: a refusal is allowed here.
      auto head = read_head(c);
      ASSERT_TRUE(head) << round << " " << i;
      if (head->status_line != "HTTP/1.1 200 OK") {
        EXPECT_EQ(head->status_line, "HTTP/1.1 503 Service Unavailable");
        continue;
      }
      if (i % 5 == 3) {
        ASSERT_TRUE(c.take_exactly(100)) << "part of a part";
      }
      if (i % 5 == 4) {
        ASSERT_TRUE(next_chunk(c));
      }
    }
    for (std::size_t i = 0; i < kStreams; ++i) {
      if (i % 2 == 0) clients[i]->reset();
    }
  }

  // Every stream slot comes free again: a full set of streams is served at once.
  bool all_served = false;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!all_served && std::chrono::steady_clock::now() < give_up) {
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < kStreams; ++i) {
      clients.push_back(std::make_unique<Client>(port_));
      clients.back()->send(get("/mjpeg", port_));
    }
    all_served = true;
    for (auto& c : clients) {
      auto head = read_head(*c);
      ASSERT_TRUE(head);
      all_served = all_served && head->status_line == "HTTP/1.1 200 OK" && next_chunk(*c).has_value();
    }
    if (!all_served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(all_served);

  // With every client gone the camera has no subscriber left: its worker retires.
  ASSERT_TRUE(workers_->wait_for_no_workers(30s));
  EXPECT_GE(lines_.count("camera worker 0 idle for 5s, retiring"), 1u);
  EXPECT_EQ(lines_.count_starting("MJPEG server could not accept"), 0u);
}

}  // namespace
}  // namespace tabulon::mjpeg_server

namespace tabulon::mjpeg_server {
namespace {

// As many streams as a page and a few more clients open; the program's own cap is larger, and it
// is the same fault at any size.
class FailingCameraServerTest : public MjpegServerTest {
 protected:
  static constexpr std::size_t kStreams = 8;
  explicit FailingCameraServerTest(std::shared_ptr<CountingLibrary> library = test_cameras())
      : MjpegServerTest(std::move(library)) {
    server_->stop();
    ServerOptions options;
    options.max_streams = kStreams;
    start(options);
  }

  std::string no_picture_error(std::string_view reason) {
    return "Camera error: no picture from the camera for 5s: " + std::string(reason);
  }

  // The answer to a stream request that got no picture: the camera's error, and the end.
  void expect_refused_with(Client& c, const std::string& body) {
    auto head = read_head(c);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status_line, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(head->header("Connection"), "close");
    EXPECT_EQ(c.take_exactly(body.size()), body);
    EXPECT_TRUE(c.closed_by_peer());
  }
};

TEST_F(FailingCameraServerTest, ClientsOfACameraWithoutPicturesHoldNoStreamOnceGoneAndGetItsErrorAtTheTimeOut) {
  clock_.release_until(0ms);  // the camera's first capture fails, then it waits
  std::vector<std::unique_ptr<Client>> leaving, staying;
  for (std::size_t i = 0; i < kStreams; ++i) {
    auto& group = i % 2 == 0 ? leaving : staying;
    group.push_back(std::make_unique<Client>(port_));
    group.back()->send(get("/mjpeg?device=3", port_));
  }
  ASSERT_TRUE(eventually([&] { return server_->open_streams() == kStreams; }));
  {
    Client starved(port_);
    starved.send(get("/mjpeg?device=0", port_));
    auto head = read_head(starved);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status_line, "HTTP/1.1 503 Service Unavailable");
  }

  // Those that leave free their streams though nothing was ever written to them.
  for (auto& c : leaving) c->close();
  ASSERT_TRUE(eventually([&] { return server_->open_streams() == staying.size(); }));
  Client served(port_);
  served.send(get("/mjpeg?device=0", port_));
  auto head = read_head(served);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status_line, "HTTP/1.1 200 OK");
  ASSERT_TRUE(next_chunk(served));

  // Those that stay are answered with the camera's error once it has had no picture for 5 s.
  clock_.release_until(24h);
  for (auto& c : staying) expect_refused_with(*c, no_picture_error("synthetic camera: capture failed (injected)"));
  EXPECT_EQ(server_->open_streams(), 1u);
  EXPECT_EQ(lines_.count("camera worker 3 terminated with error: no picture from the camera for 5s: "
                         "synthetic camera: capture failed (injected)"),
            1u);
  ASSERT_TRUE(next_chunk(served));  // the working camera went on all along
}

// A stream reads its client only to see it go: a pipelined request is no departure, a flood is.
TEST_F(FailingCameraServerTest, WhatAStreamsClientSendsAfterItsRequestIsReadAndBounded) {
  Client pipelined(port_), flooding(port_);
  pipelined.send(get("/mjpeg", port_) + get("/", port_));
  flooding.send(get("/mjpeg", port_));
  ASSERT_TRUE(read_head(pipelined));
  ASSERT_TRUE(read_head(flooding));
  const std::string flood(16 * 1024, 'x');
  for (int i = 0; i < 5; ++i) flooding.send(flood);  // beyond the 64 KiB a stream's client may send
  EXPECT_TRUE(flooding.closed_by_peer());  // it reads its stream all along: no write waits on it
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(next_chunk(pipelined)) << i;
  EXPECT_EQ(server_->open_streams(), 1u);
}

class StallingCameraServerTest : public FailingCameraServerTest {
 protected:
  StallingCameraServerTest()
      : FailingCameraServerTest(std::make_shared<CountingLibrary>(std::make_unique<camera::testing::StallingLibrary>(
            3, camera::testing::StallingLibrary::Stall::CaptureFails))) {}
};

TEST_F(StallingCameraServerTest, AStreamWhoseCameraStopsEndsAtTheTimeOutAndANewcomerGetsTheError) {
  clock_.release_until(1000ms);  // three pictures, then 30 s of failed captures
  Client watching(port_);
  watching.send(get("/mjpeg", port_));
  ASSERT_TRUE(read_head(watching));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(next_chunk(watching)) << i;
  ASSERT_TRUE(clock_.wait_until_reached(950ms));

  Client newcomer(port_);  // the camera is still open, but has no picture to begin a stream with
  newcomer.send(get("/mjpeg", port_));
  ASSERT_TRUE(eventually([&] { return server_->open_streams() == 2; }));
  clock_.release_until(24h);
  expect_refused_with(newcomer, no_picture_error("the camera is gone"));
  EXPECT_EQ(next_chunk(watching), "");  // the last chunk: the body ends, without a closing boundary
  EXPECT_TRUE(watching.closed_by_peer());
  EXPECT_EQ(watching.pending(), "");
  EXPECT_EQ(server_->open_streams(), 0u);
}

}  // namespace
}  // namespace tabulon::mjpeg_server
