// The hardware service end to end over simulated devices of each kind: connect through the command,
// the stored default port, streamed positions in the model and the events, faulty lines that leave
// the device connected, an unplug, the autoconfigure strings and prompts, and a reconnect.
#include <algorithm>
#include <sstream>

#include "application_db/settings_store.h"
#include "hardware/default_settings.h"
#include "hardware_fixture.h"

namespace tabulon::hardware::testing {
namespace {

using Events = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
    ASSERT_TRUE(wait_until([&] { return h.events_from(before_unplug).size() >= 4; }));
    EXPECT_EQ(h.events_from(before_unplug),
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
    Events expected{"position-updated", "free-measurement-updated", "hardware-autoconfigure-message"};
    if (v3) expected.push_back("hardware-autoconfigure-message");
    EXPECT_EQ(h.events_from(before), expected);
    const auto messages = h.payloads("hardware-autoconfigure-message");
    if (v3) {
      EXPECT_EQ(messages[0],
                R"({"type":"pending","message":"Press the learn button on the X Axis transmitter"})");
    }
    EXPECT_EQ(messages.back(), R"({"type":"success"})");

    std::vector<std::string> strings = default_setting_strings(sim_kind_to_library(kind));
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
  const std::size_t before = h.events().size();
  ASSERT_EQ(h.connect(device->path()), "ok null");
  ASSERT_TRUE(h.wait_for_event("connected-device-changed", 3));
  EXPECT_EQ(h.events_from(before), (Events{"connected-device-changed", "position-updated", "free-measurement-updated",
                                           "connected-device-changed"}));
  EXPECT_TRUE(h.model_state->lock()->connected_device.has_value());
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

}  // namespace
}  // namespace tabulon::hardware::testing
