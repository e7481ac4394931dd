/*
 * Checks how a port detection begun ahead of time is handed to the first caller that asks without
 * a held port. A counting detection writes its run number into the firmware text, so a result
 * tells which run produced it. The tests call begin(), ask through the function from
 * first_from_early(), and compare those numbers with the total of runs.
 */
#include "shell/startup/early_port_detection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace tabulon::shell::startup {
namespace {

using hardware::DevicePort;

// A detection that finds one device whose firmware text is the number of the detection, and the
// held port, when given, in front of it.
struct CountingDetection {
  // Shared with the returned function, so copies of it count together and may outlive this struct.
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

  hardware::PortDetection detection() const {
    return [runs = runs](const std::optional<DevicePort>& held)
               -> base::Expected<std::vector<DevicePort>, orvek::devices::SerialPortError> {
      std::vector<DevicePort> found;
      if (held) found.push_back(*held);
      found.push_back(DevicePort{orvek::messages::DeviceKind::LunetV4, "/dev/ttyUSB0",
                                 orvek::devices::SerialBaudRate::B115200, std::to_string(++*runs)});
      return found;
    };
  }
};

std::string firmware_of_last(const hardware::PortDetection& detect, const std::optional<DevicePort>& held = {}) {
  auto found = detect(held);
  // A failed or empty detection gives "", which no run number equals.
  return found && !found->empty() ? found->back().fw_version : "";
}

TEST(EarlyPortDetection, TheFirstDetectionTakesTheEarlyResultAndLaterOnesRunAfresh) {
  CountingDetection counting;
  auto early = std::make_shared<EarlyPortDetection>(counting.detection());
  early->begin();
  early->begin();  // once only
  const hardware::PortDetection detect = early->first_from_early();

  EXPECT_EQ(firmware_of_last(detect), "1");
  // Still 1 after two begins and one call, so the result came from the early run.
  EXPECT_EQ(*counting.runs, 1);
  EXPECT_EQ(firmware_of_last(detect), "2");
  EXPECT_EQ(firmware_of_last(detect), "3");
}

TEST(EarlyPortDetection, ADetectionThatKeepsAHeldPortNeverTakesTheEarlyResult) {
  CountingDetection counting;
  auto early = std::make_shared<EarlyPortDetection>(counting.detection());
  early->begin();
  const hardware::PortDetection detect = early->first_from_early();
  const DevicePort held{orvek::messages::DeviceKind::VornixV3, "/dev/ttyS4", orvek::devices::SerialBaudRate::B9600, "held"};

  auto found = detect(held);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2U);
  EXPECT_EQ(found->front(), held);
  // The first plain call still takes the early result: no third detection.
  const std::string plain = firmware_of_last(detect);
  // One run was early and one for the held port. Which of them counted first is left open, so the
  // texts are only required to differ.
  EXPECT_EQ(*counting.runs, 2);
  EXPECT_NE(plain, found->back().fw_version);
}

TEST(EarlyPortDetection, NotBegunTheDetectionRunsWhenAskedAndABeginAfterThatStartsNothing) {
  CountingDetection counting;
  auto early = std::make_shared<EarlyPortDetection>(counting.detection());
  const hardware::PortDetection detect = early->first_from_early();

  EXPECT_EQ(firmware_of_last(detect), "1");
  // The plain call above used up the chance for an early result, so the count stays 1 and the next
  // call makes run 2.
  early->begin();
  EXPECT_EQ(*counting.runs, 1);
  EXPECT_EQ(firmware_of_last(detect), "2");
}

}  // namespace
}  // namespace tabulon::shell::startup
