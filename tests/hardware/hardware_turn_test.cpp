// One turn of the hardware task at a time, on a memory link: a waiting request is always carried
// out before the device is read, however much the device has sent.
#include "hardware_fixture.h"
#include "orvek/devices/memory_link.h"

namespace tabulon::hardware::testing {
namespace {

namespace dev = orvek::devices;

struct TurnHarness : HardwareHarness {
  TurnHarness() {
    auto [sender, receiver] = command_channel();
    requests = std::move(sender);
    dev::LunetV4Connection open;
    auto memory = std::make_unique<dev::MemoryLink>();
    link = memory.get();
    open.port = std::move(memory);
    open.delimiter = dev::Delimiter::Comma;
    open.output_mode = dev::OutputMode{3};
    task.emplace(HardwareTaskState{app, std::move(receiver), dev::DeviceConnection(std::move(open)), {}});
  }

  CommandSender requests{nullptr};
  dev::MemoryLink* link = nullptr;  // owned by the task's device, gone once it is closed
  std::optional<HardwareTaskState> task;

  long count_of(const std::string& event) const {
    const std::vector<std::string> all = events();
    return std::count(all.begin(), all.end(), event);
  }
};

TEST(HardwareTurn, WaitingRequestsGoBeforeTheLinesOfAStreamingDevice) {
  TurnHarness h;
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += "-12.3456,MM,2\r\n";
  h.link->push_read(burst);
  ASSERT_TRUE(h.requests.send({HardwareCommand::Autoconfigure{}}));
  ASSERT_TRUE(h.requests.send({HardwareCommand::Disconnect{}}));

  ASSERT_TRUE(run_hardware_turn(*h.task));  // the autoconfigure
  EXPECT_EQ(h.link->reads_taken(), 0u);
  EXPECT_EQ(h.link->writes(), std::vector<std::string>{});  // its settings are only queued
  ASSERT_TRUE(run_hardware_turn(*h.task));  // the disconnect, before any of the 200 lines
  EXPECT_TRUE(std::holds_alternative<dev::Disconnected>(h.task->device));
  EXPECT_FALSE(h.model_state->lock()->linear_positions[1].has_value());  // no line was read
}

TEST(HardwareTurn, WithNothingWaitingOneTurnHandlesEveryLineOfTheRead) {
  TurnHarness h;
  h.link->push_read("-12.3456,MM,2\r\n-12.3456,MM,2\r\n-1.5,MM,1\r\n");
  ASSERT_TRUE(run_hardware_turn(*h.task));
  EXPECT_EQ(h.link->reads_taken(), 1u);
  EXPECT_EQ(h.count_of("position-updated"), 3);
  EXPECT_NEAR(h.model_state->lock()->linear_positions[1].value_or(0), -0.0123456, 1e-12);
  h.requests = CommandSender(nullptr);
  EXPECT_FALSE(run_hardware_turn(*h.task));  // the channel closed: the task ends
}

}  // namespace
}  // namespace tabulon::hardware::testing
