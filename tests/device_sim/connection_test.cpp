// Connecting to simulated devices: the exact bytes each kind is sent, the configuration read back,
// and the failures of a port that cannot be opened, a silent device and an unanswered query.
#include <gtest/gtest.h>

#include "orvek/devices/connection.h"
#include "orvek/devices/serial_port.h"
#include "sim_fixture.h"

namespace {

using namespace orvek::devices;
using orvek::messages::DeviceKind;
using orvek::messages::DevicePort;
using sim_test::make_device;

// Runs query_device_configuration against simulated devices and checks both ends of the exchange:
// the bytes the device received and the connection object built from its replies. port_of
// describes the device's port, and the paired opener ties that port to its device. Settings have
// to be changed before the query, because the configuration is read during that one call. Whole
// byte strings are compared, so an extra, missing or reordered query fails a test. The last test
// makes the same call fail at different stages and compares the errors.
DevicePort port_of(const device_sim::SimulatedDevice& device, SerialBaudRate baud = SerialBaudRate::B9600) {
  return DevicePort{sim_test::library_kind(device.kind()), device.path(), baud, "from detection"};
}

// Axes are numbered from 1 on the wire, while the settings and connection arrays start at 0. For n
// = 1 the inner loop yields "u 1", "s 1", "g 1", "lm 1", "dr 1", "es 1", each ended by a line
// feed; three axes give 18 such queries before the closing "stat".
std::string vornix_sequence() {
  std::string bytes = "\n\nv\ne\no\nd\nm\nt\n";
  for (int n = 1; n <= 3; ++n) {
    for (const char* word : {"u", "s", "g", "lm", "dr", "es"}) bytes += std::string(word) + " " + std::to_string(n) + "\n";
  }
  return bytes + "stat\n";
}

// Differs from the multiplexer's sequence by "ko" after "o", by eight axes, and by "op" in place
// of "es". Each axis also gets one "kd" query per slot, so axis 8 ends with "kd 8 1", "kd 8 2",
// "kd 8 3".
std::string lunet_v4_sequence() {
  std::string bytes = "\n\nv\ne\no\nko\nd\nm\nt\n";
  for (int n = 1; n <= 8; ++n) {
    const std::string a = std::to_string(n);
    for (const char* word : {"u", "s", "g", "op", "lm", "dr"}) bytes += std::string(word) + " " + a + "\n";
    for (const char* slot : {"1", "2", "3"}) bytes += "kd " + a + " " + slot + "\n";
  }
  return bytes + "stat\n";
}

TEST(SimulatedConnection, MultiplexerGetsExactlyItsSequenceAndIsReadBack) {
  auto mux = make_device(device_sim::Kind::VornixV3, 9600, "1.07");
  ASSERT_TRUE(mux);
  mux->change_settings([](device_sim::DeviceSettings& s) {
    s.delimiter = 0;
    s.record_marker = true;
    s.mux_status = 6;
    // Index 1 is the axis asked for with "u 2"; a shift by one between wire numbers and array
    // indices would show up in the checks below.
    s.axes[1].units = 1;
    s.axes[2].linear_multiplier = 2.5;
    s.axes[0].encoder_sensitivity = 3;
  });
  mux->send("1.0,1\nstale bytes\n");  // waiting before the connect: drained unseen

  auto connected = query_device_configuration(port_of(*mux), sim_test::paired(*mux));
  ASSERT_TRUE(connected) << debug_text(connected.error());
  EXPECT_EQ(mux->received_bytes(), vornix_sequence());
  const auto& c = std::get<VornixV3Connection>(*connected);
  EXPECT_EQ(c.fw_version, "1.07");
  EXPECT_EQ(c.delimiter, Delimiter::Tab);
  EXPECT_EQ(c.record_marker, RecordMarker::On);
  EXPECT_EQ(c.echo_mode, EchoMode::Off);
  // The test never sets the output mode, so 3 is what the simulated device starts with.
  EXPECT_EQ(c.output_mode, OutputMode{3});
  EXPECT_EQ(c.axis_status, 6);
  EXPECT_EQ(c.axes[1].units, Units::Inches);
  EXPECT_EQ(c.axes[2].linear_multiplier, 2.5);
  EXPECT_EQ(c.axes[0].encoder_sensitivity, vornix_v3::EncoderSensitivity{3});
  // A new connection already holds one position request per axis; they are sent later by polling,
  // which is why they are absent from the received bytes above.
  EXPECT_EQ(c.command_queue, (std::deque<std::string>{"r 1\n", "r 2\n", "r 3\n"}));
}

TEST(SimulatedConnection, ReceiverV4GetsExactlyItsSequenceAndIsReadBack) {
  auto v4 = make_device(device_sim::Kind::LunetV4, 38400);
  ASSERT_TRUE(v4);
  v4->change_settings([](device_sim::DeviceSettings& s) {
    s.keyboard_output = 2;
    s.status = {1, 1, 0};
    // The codes belong to the three "kd" slots of axis 8, in slot order: 0 reads back as None, 4
    // as RightArrow and 8 as Enter.
    s.axes[7].keyboard_delimiters = {0, 4, 8};
    s.axes[3].output_ports = 2;
    s.axes[4].units = 2;
  });
  // The speed has to match the one the device was made with; port_of would otherwise use 9600, and
  // a device at another speed counts as absent, as the Failures test shows.
  auto connected = query_device_configuration(port_of(*v4, SerialBaudRate::B38400), sim_test::paired(*v4));
  ASSERT_TRUE(connected) << debug_text(connected.error());
  EXPECT_EQ(v4->received_bytes(), lunet_v4_sequence());
  const auto& c = std::get<LunetV4Connection>(*connected);
  EXPECT_EQ(c.fw_version, "4.0");
  EXPECT_EQ(c.keyboard_output, lunet_v4::KeyboardOutput{2});
  EXPECT_TRUE(c.status_seen);
  EXPECT_EQ(c.axis_status, (lunet_v4::AxisStatus{1, 1, 0}));
  using lunet_v4::KeyboardDelimiter;
  EXPECT_EQ(c.axes[7].keyboard_delimiters,
            (std::array{KeyboardDelimiter::None, KeyboardDelimiter::RightArrow, KeyboardDelimiter::Enter}));
  EXPECT_EQ(c.axes[3].output_ports, lunet_v4::OutputPorts::KeyboardOnly);
  EXPECT_EQ(c.axes[4].units, Units::DroDefined);
  EXPECT_EQ(c.command_queue.size(), 8u);
}

TEST(SimulatedConnection, ReceiverV4WithoutStatusConnectsWithStatusUnseen) {
  auto v4 = make_device(device_sim::Kind::LunetV4);
  ASSERT_TRUE(v4);
  // Only the status answer is withheld. Connecting still succeeds, whereas an unanswered "o" ends
  // in an error in the Failures test.
  v4->change_settings([](device_sim::DeviceSettings& s) { s.answers_status = false; });
  auto connected = query_device_configuration(port_of(*v4), sim_test::paired(*v4));
  ASSERT_TRUE(connected) << debug_text(connected.error());
  EXPECT_FALSE(std::get<LunetV4Connection>(*connected).status_seen);
}

TEST(SimulatedConnection, ReceiverV3GetsExactlyItsSequenceForItsProgrammedAxes) {
  auto v3 = make_device(device_sim::Kind::LunetV3, 57600, "3.3");
  ASSERT_TRUE(v3);
  v3->change_settings([](device_sim::DeviceSettings& s) {
    // Every axis is cleared first, so that exactly axes 1 and 2 count as programmed whatever the
    // device starts with.
    for (auto& axis : s.axes) axis.transmitter_type = 0;
    s.axes[0].transmitter_type = 1;
    s.axes[1].transmitter_type = 2;
    s.axes[1].units = 1;
    s.delimiter_char = ' ';
    s.rf_channel = 12;
  });
  auto connected = query_device_configuration(port_of(*v3, SerialBaudRate::B57600), sim_test::paired(*v3));
  ASSERT_TRUE(connected) << debug_text(connected.error());
  // This receiver's queries end with a carriage return, and "u", "s" and "g" are sent only for the
  // two axes with a transmitter type other than 0.
  EXPECT_EQ(v3->received_bytes(), "\r\rv\ro\rd\re\rm\rt\rf\rl\ru 1\rs 1\rg 1\ru 2\rs 2\rg 2\ra\r");
  const auto& c = std::get<LunetV3Connection>(*connected);
  EXPECT_EQ(c.fw_version, "3.3");
  EXPECT_EQ(c.delimiter_char, ' ');
  EXPECT_EQ(c.rf_channel, lunet_v3::RfChannel{12});
  EXPECT_EQ(c.output_mode, OutputMode{4});
  EXPECT_EQ(c.transmitters[1].type, lunet_v3::TransmitterType::Spc);
  ASSERT_TRUE(c.transmitters[1].settings);
  EXPECT_EQ(c.transmitters[1].settings->units, Units::Inches);
  // Type 0 means no per-axis queries were sent, so there are no settings to hold.
  EXPECT_FALSE(c.transmitters[2].settings);
  EXPECT_EQ(c.association, lunet_v3::AssociationMode::Disabled);
  EXPECT_EQ(c.command_queue.front(), "r 1\n");  // position requests end with a line feed here too
  EXPECT_EQ(c.send_countdown, 5u);
}

TEST(SimulatedConnection, Failures) {
  auto silent = make_device(device_sim::Kind::VornixV3);
  // Runs at 115200 while port_of asks for 9600, so it must fail exactly like the silent device.
  auto wrong_speed = make_device(device_sim::Kind::LunetV4, 115200);
  auto no_output_mode = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(silent && wrong_speed && no_output_mode);
  silent->set_silent(true);
  // The version query is still answered, so this device is recognised and the failure comes later,
  // in the middle of the configuration.
  no_output_mode->ignore_command("o");

  const DevicePort missing{DeviceKind::VornixV3, "/dev/does-not-exist", SerialBaudRate::B9600, ""};
  auto refused = query_device_configuration(missing);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<SerialPortConnectionFailed>(refused.error())) << debug_text(refused.error());

  for (const auto* device : {silent.get(), wrong_speed.get()}) {
    auto absent = query_device_configuration(port_of(*device), sim_test::paired(*device));
    ASSERT_FALSE(absent);
    EXPECT_EQ(debug_text(absent.error()),
              "DeviceNotTeravaneDevice { port: \"" + device->path() + "\", baud: B9600 }");
  }

  auto unanswered = query_device_configuration(port_of(*no_output_mode), sim_test::paired(*no_output_mode));
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(debug_text(unanswered.error()),
            "SerialPortCommunicationFailed { port: \"" + no_output_mode->path() +
                "\", baud: B9600, source: IoError(Custom { kind: TimedOut, error: \"Timeout waiting for firmware "
                "version response\" }) }");
  // The sequence stops at the unanswered query: "v" and "e" went through, and after "o" neither
  // "d" nor anything else is sent.
  EXPECT_EQ(no_output_mode->received_bytes(), "\n\nv\ne\no\n");
  // The port was closed again: it opens.
  EXPECT_TRUE(SerialPort::open(no_output_mode->path(), SerialBaudRate::B9600));
}

}  // namespace
