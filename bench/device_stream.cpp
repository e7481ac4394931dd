// The whole way of a position line through the back end: the simulated multiplexer writes it into a
// pseudo-terminal at 115200 baud, the hardware task reads it in its poll, the position pipeline
// turns it into "position-updated" and then "free-measurement-updated" under the model lock, and
// the event host takes each one from the back end (the program's host hands it to the pages there).
//
//   LineLatency      single lines on an otherwise quiet link: from the write to each of the events
//   BurstThroughput  bursts of lines written at once: lines per second until the last line's event
//   ThreeAxisStream  three axes streaming 100 lines a second each: processor time of the back end
//
// A pseudo-terminal takes the bytes at once; the time a line needs on a real serial line is added
// by scripts/bench_report.py beside these figures, with the poll's 10 ms read silence.
#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "application_db/open_application_db.h"
#include "base/guarded.h"
#include "device_sim/simulated_device.h"
#include "hardware/hardware_service.h"
#include "messages/events.h"
#include "model/model.h"

namespace {

using namespace std::chrono_literals;
using namespace tabulon;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPositionEvent = "position-updated";
constexpr std::string_view kListEvent = "free-measurement-updated";
constexpr std::uint32_t kBaud = 115200;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The event host: notes when the back end hands over each of the two events of a position line.
// The other events (the connect's) are only named.
class TimedEvents : public EventHost {
 public:
  TimedEvents() {
    positions_.reserve(1 << 16);
    lists_.reserve(1 << 16);
  }

  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view) override {
    const Clock::time_point at = Clock::now();
    {
      std::lock_guard lock(mutex_);
      if (name == kPositionEvent) {
        positions_.push_back(at);
      } else if (name == kListEvent) {
        lists_.push_back(at);
      } else {
        others_.emplace_back(name);
      }
    }
    changed_.notify_all();
    return {};
  }

  // Waits until `count` lists (the later event of a line) were handed over in all.
  bool wait_for_lists(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return lists_.size() >= count && positions_.size() >= count; });
  }
  bool wait_for_other(std::string_view name, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return std::find(others_.begin(), others_.end(), name) != others_.end(); });
  }
  std::vector<Clock::time_point> positions() const {
    std::lock_guard lock(mutex_);
    return positions_;
  }
  std::vector<Clock::time_point> lists() const {
    std::lock_guard lock(mutex_);
    return lists_;
  }
  std::size_t list_count() const {
    std::lock_guard lock(mutex_);
    return lists_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> positions_;
  std::vector<Clock::time_point> lists_;
  std::vector<std::string> others_;
};

// The process's thread ids, to tell the simulator's thread and the hardware task apart.
std::set<pid_t> thread_ids() {
  std::set<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(static_cast<pid_t>(std::atol(entry.path().filename().c_str())));
  }
  return ids;
}
std::set<pid_t> added(const std::set<pid_t>& before, const std::set<pid_t>& after) {
  std::set<pid_t> result;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(result, result.end()));
  return result;
}

// Processor time a thread of this process has run, in nanoseconds (the scheduler's own account).
double thread_cpu_ns(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  stat >> ns;
  return ns;
}
double threads_cpu_ns(const std::set<pid_t>& tids) {
  double sum = 0;
  for (pid_t tid : tids) sum += thread_cpu_ns(tid);
  return sum;
}
double clock_ns(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// A multiplexer on a pseudo-terminal, connected by the hardware service of an application whose
// model and events are those of the program. Everything the library asks on its own after the
// connect (one position request per axis) has been answered when it is handed out.
struct Rig {
  std::filesystem::path folder;
  std::shared_ptr<TimedEvents> events = std::make_shared<TimedEvents>();
  AppHandle app;
  std::unique_ptr<device_sim::SimulatedDevice> device;
  std::set<pid_t> simulator_threads;
  std::set<pid_t> task_threads;
  std::optional<hardware::HardwareService> service;
  std::unique_ptr<device_sim::Protocol> lines = device_sim::make_protocol(device_sim::Kind::VornixV3, "");

  Rig() = default;
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  Rig(Rig&&) = delete;
  Rig& operator=(Rig&&) = delete;
  ~Rig() {
    if (service) service->close();
    service.reset();
    device.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Empty on success, else what failed.
  std::string connect() {
    char name[] = "/tmp/tabulon-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr) return "no temporary folder";
    folder = name;
    auto pool = application_db::open_application_db(folder / "app.db");
    if (!pool) return "the database did not open: " + pool.error().debug_text();
    model::Model model;
    model.db_pool = *pool;
    app.events = events;
    app.state->manage(std::make_shared<base::Guarded<model::Model>>(std::move(model)));

    std::set<pid_t> before = thread_ids();
    auto created = device_sim::SimulatedDevice::create({device_sim::Kind::VornixV3, kBaud, "", std::nullopt});
    if (!created) return "no simulated device: " + created.error();
    device = std::move(*created);
    simulator_threads = added(before, thread_ids());
    if (simulator_threads.size() != 1) return "the simulator's thread was not found";

    before = thread_ids();
    // The port is given, so no detection is needed.
    service.emplace(hardware::start_hardware_service(
        app, [](const std::optional<hardware::DevicePort>&)
                 -> base::Expected<std::vector<hardware::DevicePort>, orvek::devices::SerialPortError> {
          return std::vector<hardware::DevicePort>{};
        }));
    task_threads = added(before, thread_ids());
    if (task_threads.size() != 1) return "the hardware task's thread was not found";
    const hardware::DevicePort port{orvek::messages::DeviceKind::VornixV3, device->path(),
                                    orvek::devices::SerialBaudRate::B115200, "1.02"};
    if (!service->connect(port)) return "the connect was not queued";
    if (!events->wait_for_other("connected-device-changed", 10000ms)) return "the device did not connect";
    // The answers of X and Y give the first readings; Z gives none.
    if (!events->wait_for_lists(2, 5000ms)) return "the position requests were not answered";
    if (!device->wait_for_received("\nr 3\n", 5000ms)) return "the position requests were not sent";
    std::this_thread::sleep_for(100ms);
    lines->settings = device->settings();
    return {};
  }

  // The multiplexer's position line of axis X at `millimetres`, as the device writes it.
  std::string line(double millimetres) {
    lines->settings.axes[0].position_mm = millimetres;
    return lines->position_line(0);
  }
};

std::unique_ptr<Rig> connected_rig(benchmark::State& state) {
  auto rig = std::make_unique<Rig>();
  if (std::string failed = rig->connect(); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return nullptr;
  }
  return rig;
}

// Nearest rank.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void put_distribution(benchmark::State& state, const std::string& prefix, const std::vector<double>& ms) {
  state.counters[prefix + "_median_ms"] = percentile(ms, 0.5);
  state.counters[prefix + "_p99_ms"] = percentile(ms, 0.99);
  state.counters[prefix + "_max_ms"] = percentile(ms, 1.0);
}

// One line at a time, each after a pause of random length so that lines meet the poll at every
// point of its read; the next is written once both events of the last one were handed over.
void LineLatency(benchmark::State& state) {
  constexpr std::size_t kLines = 500;
  auto rig = connected_rig(state);
  if (!rig) return;
  std::mt19937 random(13);
  std::uniform_int_distribution<int> pause_us(5000, 25000);
  std::vector<double> to_position;
  std::vector<double> to_list;
  std::size_t line_bytes = 0;
  const std::size_t first = rig->events->list_count();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kLines; ++i) {
      const std::string line = rig->line(10.0 + 0.001 * static_cast<double>(i));
      line_bytes = line.size();
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      const std::size_t before = rig->events->list_count();
      const Clock::time_point written = Clock::now();
      rig->device->send(line);
      if (!rig->events->wait_for_lists(before + 1, 2000ms)) {
        state.SkipWithError("a line's events did not arrive");
        return;
      }
      to_position.push_back(ms_between(written, rig->events->positions()[before]));
      to_list.push_back(ms_between(written, rig->events->lists()[before]));
    }
  }
  // Each line's two events, and nothing else: any other reading would have been taken for a line.
  std::this_thread::sleep_for(50ms);
  if (rig->events->list_count() != first + kLines || rig->events->positions().size() != first + kLines) {
    state.SkipWithError("events without a line arrived");
  }
  state.counters["lines"] = static_cast<double>(kLines);
  state.counters["line_bytes"] = static_cast<double>(line_bytes);
  put_distribution(state, "position", to_position);
  put_distribution(state, "list", to_list);
}

// Bursts of `lines` lines in one write, each timed from the write until the last line's list was
// handed over; the figures are the median burst's. A burst stays within one read (8 KB): the
// simulator's pseudo-terminal holds only about 10 KB while the task is busy, and drops the rest.
void BurstThroughput(benchmark::State& state) {
  constexpr int kBursts = 5;
  const auto lines = static_cast<std::size_t>(state.range(0));
  auto rig = connected_rig(state);
  if (!rig) return;
  std::vector<double> whole_per_second;
  std::vector<double> processing_per_second;
  std::size_t burst_bytes = 0;
  for (auto _ : state) {
    for (int b = 0; b < kBursts; ++b) {
      std::string burst;
      for (std::size_t i = 0; i < lines; ++i) burst += rig->line(1.0 + 0.001 * static_cast<double>(i));
      burst_bytes = burst.size();
      std::this_thread::sleep_for(50ms);
      const std::size_t before = rig->events->list_count();
      const Clock::time_point written = Clock::now();
      rig->device->send(burst);
      if (!rig->events->wait_for_lists(before + lines, 10000ms)) {
        state.SkipWithError("lines of a burst were lost");
        return;
      }
      const std::vector<Clock::time_point> lists = rig->events->lists();
      whole_per_second.push_back(static_cast<double>(lines) / (ms_between(written, lists[before + lines - 1]) / 1e3));
      if (lines > 1) {
        const double processing_ms = ms_between(lists[before], lists[before + lines - 1]);
        processing_per_second.push_back(static_cast<double>(lines - 1) / (processing_ms / 1e3));
      }
    }
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["line_bytes"] = static_cast<double>(burst_bytes) / static_cast<double>(lines);
  state.counters["lines_per_second"] = percentile(whole_per_second, 0.5);
  state.counters["processing_lines_per_second"] = percentile(processing_per_second, 0.5);
}

// Processor time over a span, as shares of one core. The back end is the whole process but the
// simulator's thread and the benchmark's own waiting thread: that is the hardware task, which also
// runs the pipeline and the event host. The task's thread alone and the simulator's for comparison.
struct ProcessorShares {
  double backend = 0;
  double task = 0;
  double simulator = 0;
};

class ProcessorClock {
 public:
  explicit ProcessorClock(const Rig& rig) : rig_(rig) { start(); }
  void start() {
    wall_ = Clock::now();
    process_ = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
    own_ = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    task_ = threads_cpu_ns(rig_.task_threads);
    simulator_ = threads_cpu_ns(rig_.simulator_threads);
  }
  // Since start(), in per cent of one core.
  ProcessorShares shares() const {
    const double wall = std::chrono::duration<double, std::nano>(Clock::now() - wall_).count();
    const double task = threads_cpu_ns(rig_.task_threads) - task_;
    const double simulator = threads_cpu_ns(rig_.simulator_threads) - simulator_;
    const double own = clock_ns(CLOCK_THREAD_CPUTIME_ID) - own_;
    const double process = clock_ns(CLOCK_PROCESS_CPUTIME_ID) - process_;
    return {100.0 * (process - simulator - own) / wall, 100.0 * task / wall, 100.0 * simulator / wall};
  }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - wall_).count(); }

 private:
  const Rig& rig_;
  Clock::time_point wall_;
  double process_ = 0, own_ = 0, task_ = 0, simulator_ = 0;
};

// Three axes at 100 lines a second each for a few seconds, after the same device connected but
// silent for a while: what the polling alone costs.
void ThreeAxisStream(benchmark::State& state) {
  constexpr auto kIdleSpan = 2s;
  constexpr auto kStreamSpan = 5s;
  auto rig = connected_rig(state);
  if (!rig) return;
  for (auto _ : state) {
    ProcessorClock clock(*rig);
    std::this_thread::sleep_for(kIdleSpan);
    const ProcessorShares idle = clock.shares();

    rig->device->set_position(0, 12.5);
    rig->device->set_position(1, -3.25);
    rig->device->set_position(2, 7.0);
    rig->device->stream(10ms, {0, 1, 2});
    std::this_thread::sleep_for(500ms);
    const std::size_t lines_before = rig->device->streamed_lines();
    const std::size_t positions_before = rig->events->positions().size();
    clock.start();
    std::this_thread::sleep_for(kStreamSpan);
    const ProcessorShares streaming = clock.shares();
    const double seconds = clock.seconds();
    const std::size_t lines = rig->device->streamed_lines() - lines_before;
    rig->device->stream(0us);
    const std::vector<Clock::time_point> positions = rig->events->positions();

    // Lines read in one poll are handed over together: a gap between two events starts a new read.
    std::size_t reads = positions.size() > positions_before ? 1 : 0;
    for (std::size_t i = positions_before + 1; i < positions.size(); ++i) {
      reads += ms_between(positions[i - 1], positions[i]) > 2.0 ? 1 : 0;
    }
    state.counters["lines_per_second"] = static_cast<double>(lines) / seconds;
    state.counters["positions_per_second"] = static_cast<double>(positions.size() - positions_before) / seconds;
    state.counters["reads_with_lines_per_second"] = static_cast<double>(reads) / seconds;
    state.counters["backend_cpu_percent"] = streaming.backend;
    state.counters["task_cpu_percent"] = streaming.task;
    state.counters["simulator_cpu_percent"] = streaming.simulator;
    state.counters["idle_backend_cpu_percent"] = idle.backend;
  }
}

}  // namespace

BENCHMARK(LineLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BurstThroughput)->Arg(100)->Arg(500)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeAxisStream)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
