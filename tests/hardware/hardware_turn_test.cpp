// One turn of the hardware task at a time, on a memory link: a waiting request is always carried
// out before the device is read, however much the device has sent; a flood of faulty lines costs
// the log its first records and a count.
#include <optional>
#include <string>

#include "hardware_fixture.h"
#include "orvek/devices/memory_link.h"
#include "support/log_lines.h"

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

// The hardware target's records as "LEVEL message name=value…".
tabulon::testing::LogLines& hardware_records() {
  return tabulon::testing::LogLines::installed({std::string(kHardwareTarget), std::nullopt, true});
}

TEST(HardwareTurn, AFloodOfFaultyLinesCostsTheLogTheFirstRecordsOfEachKindAndOneCountAnInterval) {
  tabulon::testing::LogLines& records = hardware_records();
  TurnHarness h;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  h.task->fault_log = DeviceFaultLog({3, std::chrono::seconds(10)}, [&] { return now; });
  records.take();
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += "junk-" + std::to_string(i) + "\r\n";
  flood += "\xff\xfe-0\n\xff\xfe-1\n";
  for (int i = 0; i < 500; ++i) flood += std::to_string(i) + ".5.5,MM,1\n";
  h.link->push_read(flood + "-1.5,MM,1\n");

  // A read takes what the receive buffer holds; the turns go on until all has been read.
  while (h.link->reads_left() > 0) ASSERT_TRUE(run_hardware_turn(*h.task));
  // Every fault still reaches the pages (the shell keeps only the newest one waiting for a page),
  // and the valid line behind the flood is handled once it is read.
  EXPECT_EQ(h.count_of("hardware-error"), 1502);
  EXPECT_NEAR(h.model_state->lock()->linear_positions[0].value_or(0), -0.0015, 1e-12);
  EXPECT_EQ(records.take(), (std::vector<std::string>{
                                "WARN hardware_thread_read_unrecognized junk-0",
                                "WARN hardware_thread_read_unrecognized junk-1",
                                "WARN hardware_thread_read_unrecognized junk-2",
                                "WARN hardware_thread_read_utf8error invalid utf-8 sequence of 1 bytes from index 0",
                                "WARN hardware_thread_read_utf8error invalid utf-8 sequence of 1 bytes from index 0",
                                "WARN hardware_thread_read_parse_error",
                                "WARN hardware_thread_read_parse_error",
                                "WARN hardware_thread_read_parse_error",
                            }));

  // The interval's end is told at the next turn after it, though the device has gone quiet; the
  // kind that left nothing out says nothing.
  now += std::chrono::seconds(9);
  ASSERT_TRUE(run_hardware_turn(*h.task));
  EXPECT_EQ(records.take(), std::vector<std::string>{});
  now += std::chrono::seconds(1);
  ASSERT_TRUE(run_hardware_turn(*h.task));
  EXPECT_EQ(records.take(),
            (std::vector<std::string>{
                "WARN hardware_thread_read_unrecognized records left out of the log left_out=997 interval_s=10",
                "WARN hardware_thread_read_parse_error records left out of the log left_out=497 interval_s=10",
            }));

  // A new interval writes again; what it has left out when the task ends is told then.
  h.link->push_read("junk-a\njunk-b\njunk-c\njunk-d\njunk-e\n");
  ASSERT_TRUE(run_hardware_turn(*h.task));
  EXPECT_EQ(records.take().size(), 3u);
  h.requests = CommandSender(nullptr);
  hardware_message_task(std::move(*h.task));
  EXPECT_EQ(records.take(),
            (std::vector<std::string>{
                "WARN hardware_thread_read_unrecognized records left out of the log left_out=2 interval_s=10",
                "INFO hardware_thread_disconnected",
            }));
}

TEST(HardwareTurn, ALongLineCostsTheLogItsFirstBytesAndItsLengthAndReachesThePageWhole) {
  tabulon::testing::LogLines& records = hardware_records();
  TurnHarness h;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  h.task->fault_log = DeviceFaultLog(kDeviceFaultLogLimit, [&] { return now; });
  records.take();
  // A minute of 1,000-byte lines no parser knows, at 115,200 baud's pace: eleven a second.
  const std::string line(1000, 'l');
  std::vector<std::string> logged;
  for (int second = 0; second < 60; ++second) {
    std::string read;
    for (int i = 0; i < 11; ++i) read += line + "\r\n";
    h.link->push_read(read);
    while (h.link->reads_left() > 0) ASSERT_TRUE(run_hardware_turn(*h.task));
    for (std::string& record : records.take()) logged.push_back(std::move(record));
    now += std::chrono::seconds(1);
  }
  ASSERT_TRUE(run_hardware_turn(*h.task));  // tells the last interval's count
  for (std::string& record : records.take()) logged.push_back(std::move(record));

  ASSERT_EQ(logged.size(), 66u);  // 10 records and a count every 10 s
  EXPECT_EQ(logged.front(), "WARN hardware_thread_read_unrecognized " + std::string(64, 'l') + "\u2026[1000 bytes]");
  std::size_t bytes = 0;
  for (const std::string& record : logged) bytes += record.size();
  // Quoted whole, the records would take over 60 kB; the file adds some 80 bytes to each.
  EXPECT_LT(bytes, 8000u);
  // The page is told of every line, with all of it.
  EXPECT_EQ(h.count_of("hardware-error"), 660);
  EXPECT_EQ(h.last("hardware-error")["message"], line);
}

TEST(HardwareTurn, ALineWithAPositionBeyondAnyTableIsAFaultAndMovesNothing) {
  TurnHarness h;
  h.link->push_read("-1.5,MM,1\r\n");
  ASSERT_TRUE(run_hardware_turn(*h.task));
  for (const char* value : {"1e308", "-1e308", "1.2e29", "1000000.001"}) {
    SCOPED_TRACE(value);
    h.link->push_read(std::string(value) + ",MM,1\r\n");
    ASSERT_TRUE(run_hardware_turn(*h.task));
    EXPECT_EQ(h.last("hardware-error"),
              wire::Json::parse(R"({"type":"unparsedHardwareMessage","error":"Position out of range"})"));
    EXPECT_NEAR(h.model_state->lock()->linear_positions[0].value_or(0), -0.0015, 1e-12);
  }
  EXPECT_EQ(h.count_of("position-updated"), 1);
}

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
