// Camera path figures: JPEG encoding per frame (conversion included, and the encoder alone for the
// comparison with tjbench, see scripts/bench-camera.sh), and the processor time of the whole
// capture-and-serve path with 1, 4 and 16 stream clients at the real 30 frames per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <thread>

#include "camera/frame_conversion.h"
#include "camera/frame_jpeg.h"
#include "camera/worker_manager.h"
#include "mjpeg_server/mjpeg_server.h"
#include "platform/camera/synthetic_camera.h"

namespace {

using namespace tabulon;
using platform::camera::PixelFormat;

void encode_frame(benchmark::State& state, PixelFormat format) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const platform::camera::CapturedFrame frame = platform::camera::synthetic_frame({format, width, height}, 0);
  camera::FrameEncoder encoder;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto jpeg = encoder.encode_frame_jpeg(frame);
    bytes = jpeg->size();
    benchmark::DoNotOptimize(jpeg);
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

// RGB in: the encoder's own cost, as tjbench measures it.
void BM_EncodeRgb(benchmark::State& state) { encode_frame(state, PixelFormat::Rgb24); }
// YUYV in: what a typical camera costs per frame, conversion to RGB included.
void BM_EncodeYuyv(benchmark::State& state) { encode_frame(state, PixelFormat::Yuyv); }
BENCHMARK(BM_EncodeRgb)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeYuyv)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// What the synthetic camera itself costs per frame (handing out a copy of a prepared picture), to
// be taken apart from the path's figures, which should say what a real camera costs.
void BM_SyntheticCapture(benchmark::State& state) {
  auto library = platform::camera::make_synthetic_library({{PixelFormat::Yuyv, 1280, 720}});
  auto camera = library->open(0);
  if (!camera) {
    state.SkipWithError(camera.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto frame = (*camera)->capture();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_SyntheticCapture)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One reader per client, as a browser would, draining the stream as fast as it comes.
void read_stream(std::uint16_t port, std::atomic<bool>& stop, std::atomic<std::uint64_t>& received) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET /mjpeg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timeval timeout{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::vector<char> buffer(1 << 20);
    while (!stop) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n > 0) received += static_cast<std::uint64_t>(n);
      if (n == 0) break;
    }
  }
  ::close(fd);
}

// Processor time of the capture worker (1280x720 YUYV at the real pace), the server and the
// clients' reads, as a percentage of one core.
void BM_CaptureAndServe(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  auto library = std::shared_ptr<platform::camera::CameraLibrary>(
      platform::camera::make_synthetic_library({{PixelFormat::Yuyv, 1280, 720}}));
  auto workers = camera::WorkerManager::create(library, {}, {}, [](std::string_view) {});
  boost::asio::thread_pool io(1);
  mjpeg_server::ServerOptions options;
  options.port = 0;
  auto server = mjpeg_server::start_mjpeg_server(io.get_executor(), workers, options, [](std::string_view) {});
  if (!server) {
    state.SkipWithError(server.error().c_str());
    return;
  }
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> received{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < clients; ++i) readers.emplace_back(read_stream, (*server)->port(), std::ref(stop), std::ref(received));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the camera opens, the first frames flow

  double cpu_percent = 0;
  double frames_per_second = 0;
  for (auto _ : state) {
    const double cpu_before = process_cpu_seconds();
    const std::uint64_t bytes_before = received;
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    cpu_percent = 100.0 * (process_cpu_seconds() - cpu_before) / wall;
    frames_per_second = double(received - bytes_before) / wall / clients;
  }
  stop = true;
  for (auto& r : readers) r.join();
  (*server)->stop();
  io.join();
  workers->wait_for_no_workers(std::chrono::seconds(10));
  state.counters["cpu_percent_of_core"] = cpu_percent;
  state.counters["bytes_per_second_per_client"] = frames_per_second;
}
BENCHMARK(BM_CaptureAndServe)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
