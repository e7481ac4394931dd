// Port polling: the cached list first, then one list per detection, the detection failure on the
// error channel, the stop, a duplicate id that stops the earlier loop, and a page that has gone.
#include <mutex>

#include "commands/task_commands.h"
#include "commands/task_registry.h"
#include "hardware_fixture.h"

namespace tabulon::hardware::testing {
namespace {

using orvek::messages::DeviceKind;

// Each send becomes one log line, the channel id, a space and the JSON, so `8 "no ports listed"`
// is a message on channel 8. The loop may send while the test reads, so the mutex guards both log
// and flag, and log() returns a copy.
class RecordingHost : public commands::ChannelHost {
 public:
  bool send(std::uint32_t channel, std::string json) override {
    const std::lock_guard lock(mutex_);
    // Logged before the answer is given, so a send that reports an unreachable page still counts.
    log_.push_back(std::to_string(channel) + " " + json);
    return reachable_;
  }
  void end(std::uint32_t) override {}
  std::vector<std::string> log() const {
    const std::lock_guard lock(mutex_);
    return log_;
  }
  void set_reachable(bool reachable) {
    const std::lock_guard lock(mutex_);
    reachable_ = reachable;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  bool reachable_ = true;
};

struct PollingHarness : HardwareHarness {
  PollingHarness() {
    // Start-up finds one device; then each detection alternates between a failure and two devices.
    auto count = std::make_shared<std::atomic<int>>(0);
    // The count sits behind a shared pointer so that copies of this function continue one
    // sequence. Call 0 finds /dev/a, call 1 finds both devices, call 2 fails, call 3 finds both
    // again.
    PortDetection detect = [count](const std::optional<DevicePort>&) -> base::Expected<std::vector<DevicePort>, orvek::devices::SerialPortError> {
      const int n = (*count)++;
      if (n == 0) return std::vector<DevicePort>{{DeviceKind::VornixV3, "/dev/a", {}, "1"}};
      if (n % 2 == 0) return base::unexpected(orvek::devices::SerialPortError{{}, {}, "no ports listed"});
      return std::vector<DevicePort>{{DeviceKind::VornixV3, "/dev/a", {}, "1"}, {DeviceKind::LunetV4, "/dev/b", {}, "4"}};
    };
    service = std::make_shared<SharedHardwareService>(start_hardware_service(app, detect), ServiceTimings{10ms, 20ms});
  }

  // Returns while the reply is still open. The context gets only the responder's address, so the
  // caller keeps the returned pointer to hold the responder in place.
  std::shared_ptr<PendingReply> poll(std::uint32_t refresh_id, std::uint32_t error_id) {
    auto pending = std::make_shared<PendingReply>();
    commands::CommandContext context{"poll_available_ports", app, window};
    context.hardware = service;
    context.tasks = tasks;
    context.responder = &pending->responder;
    using Ports = std::vector<DevicePort>;
    auto result = commands::poll_available_ports(context, commands::Channel<Ports>(refresh_id, host_channels),
                                                 commands::Channel<std::string>(error_id, host_channels));
    EXPECT_TRUE(result.has_value());
    return pending;
  }
  void stop(std::uint32_t id) {
    commands::CommandContext context{"stop_task", app, window};
    context.tasks = tasks;
    EXPECT_TRUE(commands::stop_task(context, id).has_value());
  }

  std::shared_ptr<commands::Tasks> tasks = std::make_shared<commands::Tasks>();
  std::shared_ptr<RecordingHost> host_channels = std::make_shared<RecordingHost>();
};

// The cached list: only the start-up's one device.
bool is_cached_list(const std::string& line) {
  // The leading 7 is the refresh channel, so this fits only loops started with id 7. The
  // two-device list opens with the same text, hence the search for /dev/b.
  return line.rfind(R"(7 [{"type":"vornixV3","comPort":"/dev/a",)", 0) == 0 && line.find("/dev/b") == std::string::npos;
}

TEST(PortPolling, SendsTheCachedListThenEachDetectionUntilStopped) {
  PollingHarness h;
  auto reply = h.poll(7, 8);
  ASSERT_TRUE(wait_until([&] { return h.host_channels->log().size() >= 3; }));
  const auto log = h.host_channels->log();
  EXPECT_TRUE(is_cached_list(log[0])) << log[0];
  EXPECT_EQ(log[1].substr(0, 2), "7 ");
  EXPECT_NE(log[1].find("/dev/b"), std::string::npos);
  EXPECT_EQ(log[2], "8 \"no ports listed\"");
  EXPECT_FALSE(reply->arrived());
  h.stop(7);
  EXPECT_EQ(reply->get(), "ok null");
  // Taken after the reply has arrived; the 100 ms pause then gives a loop that was still running
  // time to add lines.
  const std::size_t at_stop = h.host_channels->log().size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(h.host_channels->log().size(), at_stop);
  h.stop(7);  // a second stop, like one for an unknown id, changes nothing
  h.stop(99);
}

TEST(PortPolling, ADuplicateIdStopsTheEarlierLoop) {
  PollingHarness h;
  auto first = h.poll(7, 8);
  // Only the refresh id repeats, so it alone identifies the loop. The first reply must come
  // without a stop call.
  auto second = h.poll(7, 9);
  EXPECT_EQ(first->get(), "ok null");
  EXPECT_FALSE(second->arrived());
  h.stop(7);
  EXPECT_EQ(second->get(), "ok null");
}

TEST(PortPolling, ALoopEndsWhenItsPageIsGone) {
  PollingHarness h;
  // Set before the loop starts, so the very first send, the cached list, is refused and the log
  // stays at one line.
  h.host_channels->set_reachable(false);
  auto reply = h.poll(7, 8);
  EXPECT_EQ(reply->get(), "ok null");
  EXPECT_EQ(h.host_channels->log().size(), 1u);
}

}  // namespace
}  // namespace tabulon::hardware::testing
