// The connection query on a scripted link: what each failure becomes, and the receiver v4's
// optional status. (The byte-exact sequences against a simulated device are in the simulator tests.)
#include <gtest/gtest.h>

#include "orvek/devices/connection.h"
#include "orvek/devices/memory_link.h"
#include "outcome_text.h"

namespace {

using namespace orvek::devices;
using orvek::messages::DeviceKind;
using orvek::messages::DevicePort;

// The replies of a multiplexer, one per read: drain, probe, e o d m t, 3 × 6 axis settings, stat.
std::vector<std::string> vornix_replies() {
  // Position matters here, because the tests edit this list by index: entry 0 is the read drained
  // before the probe, entry 1 answers the probe, and settings replies start at entry 2.
  std::vector<std::string> replies = {"",
                                      "Vornix 3 1.02\n",
                                      "Echo Mode = off.\n",
                                      "Output Mode = 1.\n",
                                      "Delimiter = ,.\n",
                                      "Serial Record Marker is off.\n",
                                      "Terminator = <CR/LF>.\n"};
  // Each axis adds six replies in the order they are queried, so the script holds 7 + 3 × 6 + 1 =
  // 26 reads. A reply out of place would answer the wrong query.
  for (int n = 1; n <= 3; ++n) {
    const std::string a = std::to_string(n);
    replies.push_back("Axis " + a + " reports position in MM\n");
    replies.push_back("Scale direction for axis " + a + " is 0.\n");
    replies.push_back("Long ABS scale operation for axis " + a + " is Disabled.\n");
    replies.push_back("Axis " + a + " linear multiplier value is 1.00000.\n");
    replies.push_back("Axis " + a + " Resolution is 2.\n");
    replies.push_back("Axis " + a + " Sensitivity is 1.\n");
  }
  replies.push_back("Axis Status: 3\n");
  return replies;
}

// Runs the whole connection query against scripted reads. The path and baud rate fixed here
// reappear in every expected error text and in the connected state, so changing them means
// changing those expectations too.
base::Expected<DeviceConnection, DeviceConnectionError> connect(DeviceKind kind, const std::vector<std::string>& reads) {
  auto link = std::make_unique<MemoryLink>();
  // All reads are queued up front, since the link is moved into configure_device and can no longer
  // be reached from here.
  for (const std::string& r : reads) link->push_read(r);
  return configure_device(DevicePort{kind, "/dev/ttyTEST", SerialBaudRate::B19200, "ignored"}, std::move(link));
}

TEST(DeviceConnection, FailuresByStep) {
  auto replies = vornix_replies();
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string expected_debug;
  };
  // Drain, probe and echo mode are answered, so the output mode query is the first to meet
  // silence.
  std::vector<std::string> silent_after_probe(replies.begin(), replies.begin() + 3);
  std::vector<std::string> bad_status = replies;
  bad_status.back() = "Axis Status: x\n";
  // Only the last reply is dropped: all 18 axis settings succeed and the timeout falls on the
  // status query.
  std::vector<std::string> no_status(replies.begin(), replies.end() - 1);
  // The step decides the error. Silence at the probe means the port has no such device, and no
  // source is given. Once the probe is answered, every failure becomes
  // SerialPortCommunicationFailed with its cause as source. In the UTF-8 case the source carries
  // just the firmware text, the single byte 0xFF = 255, hence valid_up_to 0. Both timeouts carry
  // the same firmware version wording, whichever query went unanswered.
  const Case cases[] = {
      {"nothing answers the probe", {}, R"(DeviceNotTeravaneDevice { port: "/dev/ttyTEST", baud: B19200 })"},
      {"a firmware text that is not UTF-8",
       {"", "Vornix 3 \xFF\n"},
       R"(SerialPortCommunicationFailed { port: "/dev/ttyTEST", baud: B19200, source: FromUtf8Error(FromUtf8Error { bytes: [255], error: Utf8Error { valid_up_to: 0, error_len: Some(1) } }) })"},
      {"a later query is never answered", silent_after_probe,
       R"(SerialPortCommunicationFailed { port: "/dev/ttyTEST", baud: B19200, source: IoError(Custom { kind: TimedOut, error: "Timeout waiting for firmware version response" }) })"},
      {"the status does not parse", bad_status,
       R"(SerialPortCommunicationFailed { port: "/dev/ttyTEST", baud: B19200, source: SerialParseError("Invalid u8 in axis status") })"},
      {"the status never comes", no_status,
       R"(SerialPortCommunicationFailed { port: "/dev/ttyTEST", baud: B19200, source: IoError(Custom { kind: TimedOut, error: "Timeout waiting for firmware version response" }) })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = connect(DeviceKind::VornixV3, c.reads);
    // Stops the test before error() is read from a result that holds a connection.
    ASSERT_FALSE(result);
    EXPECT_EQ(debug_text(result.error()), c.expected_debug);
  }
}

TEST(DeviceConnection, MultiplexerStateAfterConnecting) {
  auto replies = vornix_replies();
  // The stale text resembles a probe answer, so parsing it would show up as a firmware version
  // other than 1.02.
  replies[0] = "Vornix 3 stale\n1.0,1\n";  // waiting before the connect: drained, never parsed
  // The extra bytes share one read with the status line, which becomes "Axis Status: 3\n2.5,".
  // Whatever follows the newline must survive the status parsing.
  replies.back() += "2.5,";                // left in the buffer for the line processing
  auto result = connect(DeviceKind::VornixV3, replies);
  ASSERT_TRUE(result) << debug_text(result.error());
  const auto& mux = std::get<VornixV3Connection>(*result);
  EXPECT_EQ(mux.fw_version, "1.02");
  EXPECT_EQ(mux.com_port, "/dev/ttyTEST");
  EXPECT_EQ(mux.baud_rate, SerialBaudRate::B19200);
  EXPECT_EQ(mux.delimiter, Delimiter::Comma);
  // The array counts from zero, so index 2 is axis 3, the last one queried.
  EXPECT_EQ(mux.axes[2].display_resolution, DisplayResolution{2});
  EXPECT_EQ(mux.axis_status, 3);
  EXPECT_EQ(mux.line_buffer, "2.5,");
  // After connecting, one read command per axis is already queued, in axis order.
  EXPECT_EQ(mux.command_queue, (std::deque<std::string>{"r 1\n", "r 2\n", "r 3\n"}));
  EXPECT_EQ(mux.poll_counter, 0u);
}

TEST(DeviceConnection, ReceiverV4WithoutStatusStillConnects) {
  std::vector<std::string> reads = {"",
                                    "Teravane RF Receiver 4.2\n",
                                    "Echo Mode = on.\n",
                                    "Output Mode = 3.\n",
                                    "Keyboard output mode is 1.\n",
                                    "Delimiter = <tab>.\n",
                                    "Serial Record Marker is on.\n",
                                    "Terminator = <CR>.\n"};
  // Eight axes with nine replies each follow the eight replies above, 80 reads in all.
  for (int n = 1; n <= 8; ++n) {
    const std::string a = std::to_string(n);
    // Every element must be a std::string, or the type of the braced list cannot be deduced. The
    // temporaries live until the loop ends, and push_back copies them.
    for (const std::string& r :
         {"Axis " + a + " reports position in MM\n", "Scale direction for axis " + a + " is 1.\n",
          "Long scale operation for axis " + a + " is Enabled.\n", "Axis " + a + " output port is: Serial Only.\n",
          "Axis " + a + " Scaler value is 1.00000.\n", "Axis " + a + " Resolution is 1.\n",
          "Axis " + a + " Keyboard Delimiter 1 is now: <TAB>.\n", "Axis " + a + " Keyboard Delimiter 2 is now: <TAB>.\n",
          "Axis " + a + " Keyboard Delimiter 3 is now: <ENTER>.\n"}) {
      reads.push_back(r);
    }
  }
  auto result = connect(DeviceKind::LunetV4, reads);  // no reply to "stat"
  ASSERT_TRUE(result) << debug_text(result.error());
  const auto& v4 = std::get<LunetV4Connection>(*result);
  // The missing status is recorded as a flag, whereas the same silence makes a multiplexer
  // connection fail.
  EXPECT_FALSE(v4.status_seen);
  EXPECT_EQ(v4.fw_version, "4.2");
  EXPECT_EQ(v4.keyboard_output, lunet_v4::KeyboardOutput{1});
  // This value comes from the very last scripted reply, axis 8 and delimiter 3. It is ENTER where
  // the other delimiters are TAB, so a shift between queries and replies would be noticed.
  EXPECT_EQ(v4.axes[7].keyboard_delimiters[2], lunet_v4::KeyboardDelimiter::Enter);
  EXPECT_EQ(v4.command_queue.size(), 8u);
  EXPECT_EQ(v4.command_queue.back(), "r 8\n");
}

}  // namespace
