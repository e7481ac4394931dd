// The hardware commands without a device: the exact port match, a closed channel, and a model
// lock held by a command while requests pile up beyond the channel's room.
#include "hardware_fixture.h"

namespace tabulon::hardware::testing {
namespace {

using orvek::messages::DeviceKind;

DevicePort cached(std::string name) { return {DeviceKind::LunetV4, std::move(name), {}, "4.0"}; }

PortDetection fixed(std::vector<DevicePort> ports) {
  return [ports](const std::optional<DevicePort>&) -> base::Expected<std::vector<DevicePort>, orvek::devices::SerialPortError> { return ports; };
}

TEST(HardwareCommands, ConnectMatchesThePortNameExactly) {
  HardwareHarness h;
  h.service = std::make_shared<SharedHardwareService>(start_hardware_service(h.app, fixed({cached("/dev/ttyUSB0")})),
                                                      ServiceTimings{10ms, 10ms});
  for (const char* name : {"/dev/ttyusb0", " /dev/ttyUSB0", "/dev/ttyUSB0 ", ""}) {
    EXPECT_EQ(h.connect(name), "error \"Device port not found\"") << name;
  }
}

TEST(HardwareCommands, AGoneTaskClosesTheChannelForConnectAndAutoconfigureOnly) {
  HardwareHarness h;
  auto [sender, receiver] = command_channel();
  { CommandReceiver gone = std::move(receiver); }
  h.service = std::make_shared<SharedHardwareService>(
      HardwareService{{cached("/dev/ttyUSB0")}, TaskHandle(std::thread()), std::move(sender), fixed({})},
      ServiceTimings{10ms, 10ms});
  EXPECT_EQ(h.connect("/dev/ttyUSB0"), "error \"channel closed\"");
  EXPECT_EQ(h.autoconfigure(), "error \"channel closed\"");
  EXPECT_EQ(h.disconnect(), "ok null");
}

TEST(HardwareCommands, RequestsBeyondTheChannelsRoomWaitWhileTheModelIsLockedAndNothingDeadlocks) {
  HardwareHarness h;
  h.service = std::make_shared<SharedHardwareService>(start_hardware_service(h.app, fixed({})),
                                                      ServiceTimings{10ms, 10ms});
  std::vector<std::shared_ptr<PendingReply>> replies;
  {
    auto held = h.model_state->lock();  // as a command holds it
    // The task takes the first and waits for the model; sixteen more fill the channel.
    for (int i = 0; i < 20; ++i) replies.push_back(h.call("disconnect", commands::disconnect));
    ASSERT_TRUE(wait_until([&] { return replies[16]->arrived(); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(replies[17]->arrived());
  }
  for (const auto& reply : replies) EXPECT_EQ(reply->get(), "ok null");
  ASSERT_TRUE(h.wait_for_event("free-measurement-updated", 20));
  EXPECT_EQ(h.events().size(), 60u);
}

}  // namespace
}  // namespace tabulon::hardware::testing
