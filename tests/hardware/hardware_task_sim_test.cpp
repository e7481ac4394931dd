// The hardware service end to end over simulated devices of each kind: connect through the command,
// the stored default port, streamed positions in the model and the events, faulty lines that leave
// the device connected, an unplug, the autoconfigure strings and prompts, and a reconnect.
#include <algorithm>
#include <sstream>

#include "application_db/settings_store.h"
#include "hardware_fixture.h"
#include "support/default_setting_table.h"

namespace tabulon::hardware::testing {
namespace {

using Events = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The `count` events from the `nth` (0-based) event named `name` on: the answers to the library's
// own position requests may arrive at any time around them.
Events run_from(const Events& events, const std::string& name, int nth, std::size_t count) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i] != name || nth-- > 0) continue;
    const std::size_t end = std::min(events.size(), i + count);
    return {events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  return {};
}

// The command lines a device received, without the position requests and status polls the library
// sends on its own (the receiver v3's too end in a line feed).
std::vector<std::string> setting_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    line += c;
    if (c != '\r' && c != '\n') continue;
    const bool own = line.rfind("r ", 0) == 0 || line == "stat\n" || line == "\n" || line == "\r";
    if (!own) lines.push_back(line);
    line.clear();
  }
  return lines;
}

TEST(HardwareServiceSim, ConnectStreamFaultsAndUnplugPerKind) {
  for (device_sim::Kind kind : kAllKinds) {
    SCOPED_TRACE(device_sim::kind_option(kind));
    auto device = make_device(kind);
    ASSERT_TRUE(device);
    HardwareHarness h;
    h.start({device.get()});
    device->clear_received();  // the detection's probes
    ASSERT_EQ(h.connect(device->path()), "ok null");
    ASSERT_TRUE(h.wait_for_event("connected-device-changed"));
    const std::string changed = h.payloads("connected-device-changed").front();
    EXPECT_TRUE(contains(changed, "\"comPort\":\"" + device->path() + "\"")) << changed;
    EXPECT_TRUE(contains(changed, "\"defaultDevice\":\"" + device->path() + "\"")) << changed;
    EXPECT_EQ(device->received_bytes().substr(0, 2), kind == device_sim::Kind::LunetV3 ? "\r\r" : "\n\n");
    {
      auto locked = h.model_state->lock();
      EXPECT_EQ(locked->default_device, device->path());
      EXPECT_EQ(application_db::read_default_device_port(locked->db_pool).value(), device->path());
    }

    // Streamed positions fill the model; each accepted reading sends the position, then the list.
    const std::size_t before_stream = h.events().size();
    device->set_position(0, 12.5);
    device->set_position(1, -3.0);
    device->stream(20ms, {0, 1});
    ASSERT_TRUE(wait_until([&] {
      auto locked = h.model_state->lock();
      return locked->linear_positions[0] && locked->linear_positions[1];
    }));
    device->stream(0us);
    {
      auto locked = h.model_state->lock();
      EXPECT_NEAR(*locked->linear_positions[0], 0.0125, 1e-12);
      EXPECT_NEAR(*locked->linear_positions[1], -0.003, 1e-12);
    }
    const Events streamed = h.events_from(before_stream);
    ASSERT_GE(streamed.size(), 2u);
    EXPECT_EQ(streamed[0], "position-updated");
    EXPECT_EQ(streamed[1], "free-measurement-updated");

    // Faulty lines are reported and the device stays connected.
    device->send("random noise\n");
    ASSERT_TRUE(h.wait_for_event("hardware-error", 1));
    device->send("\xff\xfe bytes\n");
    ASSERT_TRUE(h.wait_for_event("hardware-error", 2));
    device->send(std::string(3000, '#') + "\n");
    ASSERT_TRUE(h.wait_for_event("hardware-error", 3));
    const auto errors = h.payloads("hardware-error");
    EXPECT_EQ(errors[0], R"({"type":"unrecognizedHardwareMessage","message":"random noise"})");
    EXPECT_EQ(errors[1], R"({"type":"decodeFailedUtf8HardwareMessage"})");
    EXPECT_EQ(errors[2], R"({"type":"unparsedHardwareMessage","error":"Device line too long"})");
    EXPECT_TRUE(h.model_state->lock()->connected_device.has_value());

    // An unplug: the I/O error, then the disconnect's three events.
    const std::size_t before_unplug = h.events().size();
    device->unplug();
    ASSERT_TRUE(h.wait_for_event("connected-device-changed", 2));
    ASSERT_TRUE(wait_until([&] { return run_from(h.events_from(before_unplug), "hardware-error", 0, 4).size() == 4; }));
    EXPECT_EQ(run_from(h.events_from(before_unplug), "hardware-error", 0, 4),
              (Events{"hardware-error", "connected-device-changed", "position-updated", "free-measurement-updated"}));
    EXPECT_EQ(h.payloads("hardware-error").back(), R"({"type":"ioError"})");
    EXPECT_EQ(h.payloads("connected-device-changed").back(),
              "{\"connectedDevice\":null,\"defaultDevice\":\"" + device->path() + "\"}");
  }
}

TEST(HardwareServiceSim, AutoconfigureQueuesTheKindsStringsAndPrompts) {
  for (device_sim::Kind kind : kAllKinds) {
    SCOPED_TRACE(device_sim::kind_option(kind));
    auto device = make_device(kind);
    ASSERT_TRUE(device);
    HardwareHarness h;
    h.start({device.get()});
    ASSERT_EQ(h.connect(device->path()), "ok null");
    ASSERT_TRUE(h.wait_for_event("connected-device-changed"));
    device->clear_received();
    const std::size_t before = h.events().size();
    ASSERT_EQ(h.autoconfigure(), "ok null");
    ASSERT_TRUE(h.wait_for_event("hardware-autoconfigure-message", kind == device_sim::Kind::LunetV3 ? 2 : 1));

    const bool v3 = kind == device_sim::Kind::LunetV3;
    // The reset's two events come right before the messages.
    Events after = h.events_from(before);
    const auto first_message = std::find(after.begin(), after.end(), "hardware-autoconfigure-message");
    ASSERT_GE(first_message - after.begin(), 2);
    Events expected{"position-updated", "free-measurement-updated", "hardware-autoconfigure-message"};
    if (v3) expected.push_back("hardware-autoconfigure-message");
    EXPECT_EQ(Events(first_message - 2, std::min(after.end(), first_message - 2 + static_cast<std::ptrdiff_t>(expected.size()))),
              expected);
    const auto messages = h.payloads("hardware-autoconfigure-message");
    if (v3) {
      EXPECT_EQ(messages[0],
                R"({"type":"pending","message":"Press the learn button on the X Axis transmitter"})");
    }
    EXPECT_EQ(messages.back(), R"({"type":"success"})");

    std::vector<std::string> strings = tabulon::testing::documented_setting_strings(sim_kind_to_library(kind));
    if (v3) strings.push_back("A 1\r");
    ASSERT_TRUE(device->wait_for_received(strings.back(), 20s));
    EXPECT_EQ(setting_lines(device->received_bytes()), strings);
  }
}

TEST(HardwareServiceSim, ReconnectClosesTheOldPortFirst) {
  auto device = make_device(device_sim::Kind::LunetV4);
  ASSERT_TRUE(device);
  HardwareHarness h;
  h.start({device.get()});
  ASSERT_EQ(h.connect(device->path()), "ok null");
  ASSERT_TRUE(h.wait_for_event("connected-device-changed"));
  ASSERT_EQ(h.connect(device->path()), "ok null");
  ASSERT_TRUE(h.wait_for_event("connected-device-changed", 3));
  // Between the close and the new device, no line is read: only the reset's events.
  EXPECT_EQ(run_from(h.events(), "connected-device-changed", 1, 4),
            (Events{"connected-device-changed", "position-updated", "free-measurement-updated",
                    "connected-device-changed"}));
  const auto changed = h.payloads("connected-device-changed");
  EXPECT_TRUE(contains(changed[1], R"("connectedDevice":null)")) << changed[1];
  EXPECT_TRUE(contains(changed[2], device->path())) << changed[2];
  EXPECT_TRUE(h.model_state->lock()->connected_device.has_value());
}

// One detection on the service thread, as a polling pass runs it.
std::vector<DevicePort> detect_on_service(HardwareHarness& h) {
  auto found = std::make_shared<std::promise<std::vector<DevicePort>>>();
  h.service->post([found](HardwareService& s) {
    auto detected = s.detect();
    found->set_value(detected ? std::move(*detected) : std::vector<DevicePort>{});
  });
  auto result = found->get_future();
  EXPECT_EQ(result.wait_for(30s), std::future_status::ready);
  return result.get();
}

TEST(HardwareServiceSim, DetectionLeavesTheConnectedPortAloneAndStillListsIt) {
  auto device = make_device(device_sim::Kind::LunetV4);
  auto other = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(device && other);
  HardwareHarness h;
  h.start({device.get(), other.get()});
  const std::vector<DevicePort> at_start = detect_on_service(h);
  ASSERT_EQ(at_start.size(), 2u);
  ASSERT_EQ(h.connect(device->path()), "ok null");
  ASSERT_TRUE(h.wait_for_event("connected-device-changed"));
  device->clear_received();
  device->stream(20ms, {0});

  // The running device gets no probe; the list is the one a detection without it would give.
  EXPECT_EQ(detect_on_service(h), at_start);
  EXPECT_EQ(setting_lines(device->received_bytes()), std::vector<std::string>{});
  device->stream(0us);

  // Once closed, the port is probed again.
  ASSERT_EQ(h.disconnect(), "ok null");
  ASSERT_TRUE(h.wait_for_event("connected-device-changed", 2));
  device->clear_received();
  EXPECT_EQ(detect_on_service(h), at_start);
  EXPECT_TRUE(contains(device->received_bytes(), "v\n")) << device->received_bytes();
}

TEST(HardwareServiceSim, AFailedConnectReportsTheFailureAndLeavesNoDevice) {
  auto device = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(device);
  HardwareHarness h;
  h.start({device.get()});
  device->set_silent(true);
  ASSERT_EQ(h.connect(device->path()), "ok null");
  ASSERT_TRUE(h.wait_for_event("hardware-error", 1));
  EXPECT_EQ(h.payloads("hardware-error"), std::vector<std::string>{R"({"type":"lunetConnectionFailed"})"});
  EXPECT_TRUE(h.payloads("connected-device-changed").empty());
  EXPECT_FALSE(h.model_state->lock()->default_device.has_value());
}

TEST(HardwareServiceSim, APortThatCannotBeSavedIsConnectedButNotTakenAsTheDefault) {
  auto device = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(device);
  HardwareHarness h;
  {
    auto locked = h.model_state->lock();
    locked->default_device = "/dev/ttyUSB7";
    ASSERT_TRUE(application_db::save_default_device_port(locked->db_pool, "/dev/ttyUSB7"));
    application_db::testing::exec(locked->db_pool, "DROP TABLE device_port");
  }
  h.start({device.get()});
  ASSERT_EQ(h.connect(device->path()), "ok null");
  ASSERT_TRUE(h.wait_for_event("connected-device-changed"));
  const std::string changed = h.payloads("connected-device-changed").front();
  EXPECT_TRUE(contains(changed, "\"comPort\":\"" + device->path() + "\"")) << changed;
  EXPECT_TRUE(contains(changed, "\"defaultDevice\":\"/dev/ttyUSB7\"")) << changed;
  EXPECT_EQ(h.model_state->lock()->default_device, "/dev/ttyUSB7");
}

}  // namespace
}  // namespace tabulon::hardware::testing
