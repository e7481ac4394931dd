// Simulated devices for the integration tests, and bounded polling of a connection.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "device_sim/simulated_device.h"
#include "support/simulated_port.h"
#include "orvek/devices/line_processing.h"
#include "orvek/messages/device_port.h"

namespace sim_test {

using namespace std::chrono_literals;

inline std::unique_ptr<device_sim::SimulatedDevice> make_device(device_sim::Kind kind, std::uint32_t baud = 9600,
                                                                 std::string firmware = {}) {
  auto created = device_sim::SimulatedDevice::create({kind, baud, std::move(firmware), std::nullopt});
  EXPECT_TRUE(created) << created.error();
  return created ? std::move(*created) : nullptr;
}

// Ports opened as the program opens them, each paired with its device so that no answer comes too
// late for the machine's sake (support/simulated_port.h).
inline orvek::devices::LinkOpener paired(std::vector<const device_sim::SimulatedDevice*> devices) {
  return tabulon::testing::simulated_port_opener(std::move(devices));
}
inline orvek::devices::LinkOpener paired(const device_sim::SimulatedDevice& device) { return paired({&device}); }

inline orvek::messages::DeviceKind library_kind(device_sim::Kind kind) {
  switch (kind) {
    case device_sim::Kind::VornixV3: return orvek::messages::DeviceKind::VornixV3;
    case device_sim::Kind::LunetV3: return orvek::messages::DeviceKind::LunetV3;
    case device_sim::Kind::LunetV4: return orvek::messages::DeviceKind::LunetV4;
  }
  return orvek::messages::DeviceKind::VornixV3;
}

// Polls until `accept` takes a result or `limit` polls have passed; every result is handed over.
inline bool poll_until(orvek::devices::DeviceConnection& connection,
                       const std::function<bool(const orvek::devices::LineResult&)>& accept, int limit = 500) {
  for (int poll = 0; poll < limit; ++poll) {
    for (const auto& result : orvek::devices::process_device_line(connection)) {
      if (accept(result)) return true;
    }
  }
  return false;
}

// Runs `count` polls, ignoring what they report.
inline void run_polls(orvek::devices::DeviceConnection& connection, int count) {
  for (int poll = 0; poll < count; ++poll) orvek::devices::process_device_line(connection);
}

}  // namespace sim_test
