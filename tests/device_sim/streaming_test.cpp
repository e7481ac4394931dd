// A connected simulated device in use: streamed lines become positions in metres, queued commands
// leave on the paced polls, faults come back as errors, and an unplugged device ends in an I/O
// error. Waits are bounded; nothing here measures speed.
#include <atomic>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "orvek/devices/connection.h"
#include "device_sim/motion.h"
#include "orvek/devices/lunet_v3/association.h"
#include "sim_fixture.h"

namespace {

using namespace orvek::devices;
using namespace std::chrono_literals;
using orvek::messages::DevicePort;
using sim_test::make_device;
using sim_test::poll_until;

// Drives connected simulated devices by polling and checks what the polls return and which bytes
// reach the device. connect reads the configuration at 9600 and then clears the received bytes, so
// later byte comparisons start with what polling sends; on failure it returns a Disconnected
// connection. Tests call process_device_line directly when the number of polls matters, and use
// poll_until when only the result does. Settings that shape the streamed lines must be changed
// before connect, since the connection works with the configuration it read back.
DeviceConnection connect(device_sim::SimulatedDevice& device) {
  auto connected = query_device_configuration(
      DevicePort{sim_test::library_kind(device.kind()), device.path(), SerialBaudRate::B9600, ""},
      sim_test::paired(device));
  EXPECT_TRUE(connected) << debug_text(connected.error());
  device.clear_received();
  return connected ? std::move(*connected) : DeviceConnection(Disconnected{});
}

// The positions reported until every one of `axes` was seen (bounded).
std::map<std::uint8_t, double> positions(DeviceConnection& connection, std::size_t axes) {
  // Keyed by axis, so repeated lines overwrite each other and the size counts distinct axes. If
  // the poll limit is reached the map is shorter than asked, so callers check its size before
  // using at().
  std::map<std::uint8_t, double> seen;
  poll_until(connection, [&](const LineResult& result) {
    // An error line fails the test but does not stop the polling.
    EXPECT_TRUE(result) << debug_text(result.error());
    if (result) {
      if (const Position* p = position_of(*result)) seen[p->axis_index] = p->metres;
    }
    return seen.size() == axes;
  });
  return seen;
}

TEST(SimulatedStreaming, StreamedLinesBecomePositionsInMetres) {
  struct Case {
    device_sim::Kind kind;
    std::function<void(device_sim::DeviceSettings&)> setup;
  };
  // Each case changes the line format through other settings. Where units is 1 the axis reports
  // inches: -25.4 mm goes out as -1 in and has to come back as -0.0254 m.
  const Case cases[] = {
      {device_sim::Kind::VornixV3, [](auto& s) { s.axes[1].units = 1; }},                       // value, IN, axis
      {device_sim::Kind::VornixV3, [](auto& s) { s.output_mode = 0; s.record_marker = true; }},  // *, value, axis
      {device_sim::Kind::LunetV4, [](auto& s) { s.record_marker = true; s.delimiter = 1; }},
      {device_sim::Kind::LunetV4, [](auto& s) { s.output_mode = 2; s.terminator = 1; }},
      {device_sim::Kind::LunetV3, [](auto& s) { s.delimiter_char = '\t'; s.axes[1].units = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(device_sim::kind_option(c.kind));
    auto device = make_device(c.kind);
    ASSERT_TRUE(device);
    // Done before connect, so that the connection reads back the format the device will stream.
    device->change_settings(c.setup);
    DeviceConnection connection = connect(*device);
    device->set_position(0, 12.5);
    device->set_position(1, -25.4);
    device->stream(20ms, {0, 1});
    const auto seen = positions(connection, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen.at(0), 0.0125, 1e-12);
    EXPECT_NEAR(seen.at(1), -0.0254, 1e-12);
  }
}

TEST(SimulatedStreaming, PacingSendsQueuedCommandsOnEveryTenthEmptyPoll) {
  auto mux = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(mux);
  DeviceConnection connection = connect(*mux);
  mux->ignore_command("r");  // no answers: every poll stays empty
  mux->ignore_command("stat");
  // Each pair is a poll number and everything received up to then. The three queued requests leave
  // on polls 10, 20 and 30; polls 40 to 100 send nothing, and "stat" follows on poll 110.
  const std::pair<int, const char*> sends[] = {{10, "r 1\n"}, {20, "r 1\nr 2\n"}, {30, "r 1\nr 2\nr 3\n"},
                                               {110, "r 1\nr 2\nr 3\nstat\n"}};
  int poll = 0;
  for (const auto& [due, sent] : sends) {
    // Makes the polls before the due one: polls 1 to 9 in the first round, 11 to 19 in the second.
    // The loop ends with poll equal to due, and the call after the wait below is that poll.
    for (++poll; poll < due; ++poll) EXPECT_TRUE(process_device_line(connection).empty());
    // The short wait proves the command was not sent early; the one after the due poll is longer
    // because it is expected to succeed.
    EXPECT_FALSE(mux->wait_for_received(sent, 50ms)) << "before poll " << due;
    EXPECT_TRUE(process_device_line(connection).empty());
    EXPECT_TRUE(mux->wait_for_received(sent, 2s)) << "on poll " << due;
  }
  EXPECT_EQ(mux->received_bytes(), "r 1\nr 2\nr 3\nstat\n");
}

TEST(SimulatedStreaming, MotionSweepsEachAxisUpAndBackAtItsSpeed) {
  using std::chrono::system_clock;
  struct Case {
    std::size_t axis;
    std::chrono::milliseconds since_epoch;
    double mm;
  };
  // Axis 0 needs 10 s from -25 to 25 mm, which is 5 mm/s, and turns back there: at 12.5 s it is at
  // 25 - 2.5 * 5 = 12.5. Axis 1 covers the same way in 5 s, and axis 2 reaches 12.5 after 2.5 s at
  // 15 mm/s. Times before the epoch continue the same 20 s cycle, so -2.5 s equals 17.5 s: 25 -
  // 7.5 * 5 = -12.5.
  const Case cases[] = {
      {0, 0ms, -25.0},      {0, 5000ms, 0.0},  {0, 10000ms, 25.0}, {0, 12500ms, 12.5},
      {0, 20000ms, -25.0},  {1, 5000ms, 25.0}, {2, 2500ms, 12.5},  {0, -2500ms, -12.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " at " << c.since_epoch.count() << " ms");
    EXPECT_NEAR(device_sim::motion_position_mm(c.axis, system_clock::time_point(c.since_epoch)), c.mm, 1e-9);
  }
}

TEST(SimulatedStreaming, UnderMotionEveryStreamedLineCarriesThePositionOfItsMoment) {
  // The device's wall clock moves 10 ms at every reading, however fast the machine streams.
  std::atomic<int> readings{0};
  device_sim::DeviceOptions options;
  options.kind = device_sim::Kind::VornixV3;
  // fetch_add returns the old count, so the first reading is exactly 1 s, where axis 0 stands at
  // -20 mm. The lambda holds a reference to the counter, which therefore has to outlive the
  // device.
  options.wall_clock = [&] {
    return std::chrono::system_clock::time_point(1s + 10ms * readings.fetch_add(1));
  };
  auto created = device_sim::SimulatedDevice::create(std::move(options));
  ASSERT_TRUE(created) << created.error();
  device_sim::SimulatedDevice& device = **created;
  DeviceConnection connection = connect(device);
  device.set_motion(true);
  device.stream(20ms, {0});
  std::vector<double> seen;
  poll_until(connection, [&](const LineResult& r) {
    const Position* p = r ? position_of(*r) : nullptr;
    if (p && p->axis_index == 0) seen.push_back(p->metres);
    return seen.size() == 3;
  });
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // From -20 mm up, at 5 mm/s: 0.05 mm for each reading between the two lines.
    EXPECT_GT(seen[i], seen[i - 1]);
    // Axis 0 crosses zero at 5 s, which is 400 readings after the first, far more than three lines
    // are expected to take.
    EXPECT_LT(seen[i], 0.0);
  }
  EXPECT_GE(seen.front(), -0.020);
}

TEST(SimulatedStreaming, APositionRequestIsAnsweredWithThePosition) {
  auto v4 = make_device(device_sim::Kind::LunetV4);
  ASSERT_TRUE(v4);
  v4->set_position(0, 3.0);
  DeviceConnection connection = connect(*v4);
  // Nothing is streamed here, so a position can only be the answer to a request the polls sent.
  bool found = poll_until(connection, [](const LineResult& r) {
    const Position* p = r ? position_of(*r) : nullptr;
    return p && p->axis_index == 0 && p->metres == 0.003;
  });
  EXPECT_TRUE(found);
  // Only the start is compared, because further requests may have left before the answer was seen.
  EXPECT_EQ(v4->received_bytes().substr(0, 4), "r 1\n");
}

TEST(SimulatedStreaming, LearningTransmittersOnAReceiverV3) {
  auto v3 = make_device(device_sim::Kind::LunetV3);
  ASSERT_TRUE(v3);
  DeviceConnection connection = connect(*v3);
  auto& receiver = std::get<LunetV3Connection>(connection);
  // Drops the queued position requests so that the learning command is the next to leave.
  receiver.command_queue.clear();
  lunet_v3::queue_association_command(receiver, false);  // start learning
  // A new receiver connection starts with send_countdown at 5, as the connection test checks; six
  // polls are enough for the command to go out.
  sim_test::run_polls(connection, 6);
  ASSERT_TRUE(v3->wait_for_received("A 1\r", 2s));
  // The device confirms; then a transmitter's learn button is pressed.
  bool confirmed = poll_until(connection, [](const LineResult& r) {
    // The error check comes first, since an error result holds no message. std::get then relies on
    // the connection being a LunetV3 one and would throw for another kind's message.
    return r && std::holds_alternative<lunet_v3::AssociationMode>(std::get<lunet_v3::LunetV3Message>(*r));
  });
  EXPECT_TRUE(confirmed);
  // Axis 0 learns a transmitter of type 2, the code that reads back as Spc.
  v3->associate(0, 2);
  bool typed = poll_until(connection, [](const LineResult& r) {
    if (!r) return false;
    const auto* type = std::get_if<lunet_v3::TransmitterTypeReport>(&std::get<lunet_v3::LunetV3Message>(*r));
    return type && type->axis_index == 0 && type->value == lunet_v3::TransmitterType::Spc;
  });
  EXPECT_TRUE(typed);
}

TEST(SimulatedStreaming, AGaplessStreamDoesNotHoldThePoll) {
  auto v4 = make_device(device_sim::Kind::LunetV4);
  ASSERT_TRUE(v4);
  DeviceConnection connection = connect(*v4);
  v4->stream(500us, {0});  // far less than the 10 ms silence between lines
  for (int poll = 0; poll < 5; ++poll) {
    // The poll runs on another thread so that its duration can be checked from here. Its result is
    // fetched before the next round, so two polls never use the connection at once.
    auto call = std::async(std::launch::async, [&] { return process_device_line(connection); });
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready) << "a poll did not return";
    for (const LineResult& r : call.get()) EXPECT_TRUE(r) << debug_text(r.error());
    EXPECT_LE(std::get<LunetV4Connection>(connection).line_buffer.size(), kMaxLineLength);
  }
}

TEST(SimulatedStreaming, FaultsComeBackAsErrorsAndTheConnectionGoesOn) {
  auto v4 = make_device(device_sim::Kind::LunetV4);
  ASSERT_TRUE(v4);
  DeviceConnection connection = connect(*v4);
  std::vector<std::string> seen;
  v4->send("\xff\xfe bytes\n");
  v4->send("random noise\n");
  // No line feed is sent with it, so the limit has to act on a line that is still unfinished. It
  // must yield a single error, however many reads it takes.
  v4->send(std::string(3000, '#'));
  // The leading line feed ends the overlong line; without it the position would be swallowed as
  // part of that line.
  v4->send("\n1.0,MM,1\r\n");
  poll_until(connection, [&](const LineResult& r) {
    if (!r) {
      seen.push_back(r.error().utf8_error() ? "utf8" : std::string(display_text(r.error())));
    } else if (const Unrecognized* u = unrecognized_of(*r)) {
      seen.push_back("unrecognized " + u->text);
    } else if (position_of(*r)) {
      seen.push_back("position");
    }
    return seen.size() == 4;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"utf8", "unrecognized random noise", "Device line too long", "position"}));
}

TEST(SimulatedStreaming, AFloodSendsEveryBadLineWholeAndWhatTheDeviceSendsMeanwhileAfterIt) {
  // Each kind of bad line as the library sees it; a random line is any of them, or nothing at all.
  struct Case {
    device_sim::BadLine kind;
    std::string outcome;
  };
  const Case cases[] = {
      {device_sim::BadLine::Unrecognized, "unrecognized"},
      {device_sim::BadLine::BadNumber, "Invalid floating point number"},
      {device_sim::BadLine::NotUtf8, "utf8"},
      {device_sim::BadLine::TooLong, "Device line too long"},
      {device_sim::BadLine::Long, "unrecognized"},
      {device_sim::BadLine::Random, ""},
  };
  constexpr std::size_t kLines = 300;
  auto mux = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(mux);
  DeviceConnection connection = connect(*mux);
  // All cases share one connection, so each also checks that the bad lines before it left the
  // connection usable.
  for (const Case& c : cases) {
    SCOPED_TRACE(device_sim::bad_line_option(c.kind));
    // The device's count runs on across the cases, so only the difference belongs to this one.
    const std::size_t before = mux->flooded_lines();
    mux->flood(c.kind, kLines);
    mux->send("7.0,MM,1\n");  // waits behind the flood
    std::map<std::string, std::size_t> seen;
    std::string last_unrecognized;
    ASSERT_TRUE(poll_until(
        connection,
        [&](const LineResult& r) {
          if (!r) {
            ++seen[r.error().utf8_error() ? "utf8" : display_text(r.error())];
          } else if (const Unrecognized* u = unrecognized_of(*r)) {
            ++seen["unrecognized"];
            last_unrecognized = u->text;
          } else if (const Position* p = position_of(*r)) {
            // 7.0 mm marks the end: whatever the flood produced has been counted once this
            // position arrives.
            return p->metres == 0.007;  // the line behind the flood; others answer position requests
          }
          return false;
        },
        20000));
    EXPECT_EQ(mux->flooded_lines() - before, kLines);
    // A random flood has no fixed mix of outcomes, so only the number of lines sent is checked.
    if (c.outcome.empty()) continue;
    // Comparing the whole map also proves that no other outcome appeared among the 300 lines.
    // Positions are left out of the count.
    EXPECT_EQ(seen, (std::map<std::string, std::size_t>{{c.outcome, kLines}}));
    if (c.kind == device_sim::BadLine::Unrecognized) {
      // Lines are numbered from 0, so the last of 300 is "junk-299".
      EXPECT_EQ(last_unrecognized, "junk-" + std::to_string(kLines - 1));
    }
  }
  EXPECT_TRUE(mux->flood_done());
}

TEST(SimulatedStreaming, AnUnpluggedDeviceEndsInAnIoError) {
  for (device_sim::Kind kind : {device_sim::Kind::VornixV3, device_sim::Kind::LunetV3, device_sim::Kind::LunetV4}) {
    SCOPED_TRACE(device_sim::kind_option(kind));
    auto device = make_device(kind);
    ASSERT_TRUE(device);
    DeviceConnection connection = connect(*device);
    device->stream(5ms);
    device->unplug();
    // The failing read prints to standard output; capturing it keeps the test's output clear and
    // allows the message to be checked below.
    testing::internal::CaptureStdout();
    auto ended = std::async(std::launch::async, [&] {
      // Lines that arrived before the unplugging may still be reported; they are passed over until
      // an I/O error turns up.
      return poll_until(connection, [](const LineResult& r) { return !r && r.error().io_error(); }, 1000);
    });
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(ended.get());
    // rfind with position 0 can only match at the very start, so this tests for the prefix.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Read error: ", 0), 0u);
  }
}

}  // namespace
