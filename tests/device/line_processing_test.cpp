// One poll of a connected device: how lines are handed over, the caps on the line buffer, read
// and write failures, and the pacing of queued commands for each kind.
#include <gtest/gtest.h>

#include "orvek/devices/line_processing.h"
#include "orvek/devices/memory_link.h"
#include "outcome_text.h"

namespace {

using namespace orvek::devices;

template <class Connection>
DeviceConnection connected(std::deque<std::string> queue = {}) {
  Connection c;
  c.port = std::make_unique<MemoryLink>();
  c.command_queue = std::move(queue);
  if constexpr (std::is_same_v<Connection, VornixV3Connection>) c.delimiter = Delimiter::Comma;
  if constexpr (std::is_same_v<Connection, LunetV4Connection>) {
    c.delimiter = Delimiter::Comma;
    c.output_mode = OutputMode{2};
  }
  if constexpr (std::is_same_v<Connection, LunetV3Connection>) {
    c.delimiter_char = ',';
    c.output_mode = OutputMode{2};
  }
  return DeviceConnection(std::move(c));
}

MemoryLink& link_of(DeviceConnection& connection) {
  return std::visit(
      [](auto& c) -> MemoryLink& {
        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Disconnected>) {
          throw std::logic_error("not connected");
        } else {
          return static_cast<MemoryLink&>(*c.port);
        }
      },
      connection);
}

std::vector<std::string> texts(const std::vector<LineResult>& results) {
  std::vector<std::string> out;
  for (const LineResult& r : results) {
    if (!r) {
      out.push_back(device_test::error_text(r.error()));
    } else if (const Position* p = position_of(*r)) {
      out.push_back("position " + std::to_string(p->axis_index) + " " + device_test::number_text(p->metres));
    } else if (const Unrecognized* u = unrecognized_of(*r)) {
      out.push_back("unrecognized " + u->text);
    } else {
      out.push_back("setting");
    }
  }
  return out;
}

using Texts = std::vector<std::string>;

TEST(LineProcessing, DisconnectedReportsNothing) {
  DeviceConnection none = Disconnected{};
  EXPECT_TRUE(process_device_line(none).empty());
}

TEST(LineProcessing, EveryCompleteLineOfAReadIsHandedOverInOrder) {
  DeviceConnection mux = connected<VornixV3Connection>({"r 1\n"});
  MemoryLink& link = link_of(mux);
  link.push_read("1.0,1\r\n2.0,2\nhello\n3.0");
  EXPECT_EQ(texts(process_device_line(mux)), (Texts{"position 0 0.001", "position 1 0.002", "unrecognized hello"}));
  // The partial line waits for its end; a poll that finds it sends nothing.
  EXPECT_EQ(std::get<VornixV3Connection>(mux).line_buffer, "3.0");
  link.push_read(",3\n");
  EXPECT_EQ(texts(process_device_line(mux)), (Texts{"position 2 0.003"}));
  EXPECT_TRUE(link.writes().empty());
}

TEST(LineProcessing, AnOverLongLineIsReportedOnceAndDropped) {
  DeviceConnection mux = connected<VornixV3Connection>();
  MemoryLink& link = link_of(mux);
  const std::string too_long = std::string(kMaxLineLength + 1, 'x');

  link.push_read(too_long + "\n1.0,1\n");
  EXPECT_EQ(texts(process_device_line(mux)), (Texts{"error: Device line too long", "position 0 0.001"}));

  // Without an end in sight: reported once, the buffer emptied, the rest thrown away to its end.
  link.push_read(too_long);
  EXPECT_EQ(texts(process_device_line(mux)), (Texts{"error: Device line too long"}));
  EXPECT_TRUE(std::get<VornixV3Connection>(mux).line_buffer.empty());
  link.push_read(too_long);
  EXPECT_EQ(texts(process_device_line(mux)), Texts{});
  link.push_read("tail,9\n2.0,2\n");
  EXPECT_EQ(texts(process_device_line(mux)), (Texts{"position 1 0.002"}));

  // A device that floods without any terminator never grows the buffer past the cap.
  for (int i = 0; i < 50; ++i) link.push_read(std::string(4096, 'y'));
  for (int i = 0; i < 60; ++i) {
    process_device_line(mux);
    ASSERT_LE(std::get<VornixV3Connection>(mux).line_buffer.size(), kMaxLineLength);
  }
}

TEST(LineProcessing, APositionThatIsNotFiniteOrBeyondAnyTableFailsAsABadNumber) {
  // The number reader takes these words and overflows, but no position can be shown for them; a
  // finite one beyond a kilometre is no table's either. The bound holds for the metres, whatever
  // unit the line names.
  struct Case {
    std::string number;
    std::string unit;
    std::string outcome;
  };
  const std::string not_finite = "error: Invalid floating point number";
  const std::string beyond = "error: Position out of range";
  const Case cases[] = {
      {"nan", "MM", not_finite},          {"-inf", "MM", not_finite},          {"Infinity", "MM", not_finite},
      {"1e309", "MM", not_finite},        {"-1e999", "MM", not_finite},        {"1e308", "MM", beyond},
      {"-1e308", "MM", beyond},           {"1.2e29", "MM", beyond},            {"1000000.001", "MM", beyond},
      {"-1000000.001", "MM", beyond},     {"39370.1", "IN", beyond},           {"1000000", "MM", "position 0 1000"},
      {"-1000000", "MM", "position 0 -1000"}, {"39370", "IN", "position 0 999.9979999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number + " " + c.unit);
    DeviceConnection mux = connected<VornixV3Connection>();
    link_of(mux).push_read(c.number + "," + c.unit + ",1\n");
    EXPECT_EQ(texts(process_device_line(mux)), Texts{c.outcome});
    // The receivers' three-field layout, with its units field.
    DeviceConnection v4 = connected<LunetV4Connection>();
    std::get<LunetV4Connection>(v4).output_mode = OutputMode{3};
    link_of(v4).push_read(c.number + "," + c.unit + ",1\n");
    EXPECT_EQ(texts(process_device_line(v4)), Texts{c.outcome});
    DeviceConnection v3 = connected<LunetV3Connection>();
    std::get<LunetV3Connection>(v3).output_mode = OutputMode{3};
    link_of(v3).push_read(c.number + "," + c.unit + ",1\r");
    EXPECT_EQ(texts(process_device_line(v3)), Texts{c.outcome});
  }
}

TEST(LineProcessing, ReadAndPacedWriteFailuresAreIoErrors) {
  DeviceConnection v4 = connected<LunetV4Connection>({"r 1\n", "r 2\n"});
  MemoryLink& link = link_of(v4);
  link.push_read_error(IoError::custom(IoErrorKind::BrokenPipe, "serial port hung up"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(texts(process_device_line(v4)), (Texts{"io: BrokenPipe serial port hung up"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Read error: serial port hung up\n");

  link.fail_writes(IoError::from_errno(EIO));
  for (int poll = 1; poll < 10; ++poll) EXPECT_EQ(texts(process_device_line(v4)), Texts{});
  EXPECT_EQ(texts(process_device_line(v4)).at(0).rfind("io: Other", 0), 0u);
  // The entry that failed to go out is lost.
  EXPECT_EQ(std::get<LunetV4Connection>(v4).command_queue, std::deque<std::string>{"r 2\n"});
}

// Polls with nothing arriving; what was written on which poll.
std::vector<std::pair<int, std::string>> pace(DeviceConnection& connection, int polls) {
  MemoryLink& link = link_of(connection);
  std::vector<std::pair<int, std::string>> sent;
  for (int poll = 1; poll <= polls; ++poll) {
    const std::size_t before = link.writes().size();
    EXPECT_TRUE(process_device_line(connection).empty());
    for (std::size_t i = before; i < link.writes().size(); ++i) sent.emplace_back(poll, link.writes()[i]);
  }
  return sent;
}

using Sent = std::vector<std::pair<int, std::string>>;

TEST(Pacing, MultiplexerSendsEveryTenthEmptyPollAndStatusEvery110th) {
  DeviceConnection mux = connected<VornixV3Connection>(position_requests(3));
  EXPECT_EQ(pace(mux, 230), (Sent{{10, "r 1\n"}, {20, "r 2\n"}, {30, "r 3\n"}, {110, "stat\n"}, {220, "stat\n"}}));
}

TEST(Pacing, ReceiverV4AsksStatusOnlyOnceItHasSeenOne) {
  std::deque<std::string> queue;
  for (int i = 1; i <= 11; ++i) queue.push_back("C " + std::to_string(i) + "\n");
  DeviceConnection v4 = connected<LunetV4Connection>(queue);
  Sent expected;
  for (int i = 1; i <= 10; ++i) expected.emplace_back(i * 10, "C " + std::to_string(i) + "\n");
  expected.emplace_back(120, "C 11\n");  // the count restarted at 110 without a status request
  EXPECT_EQ(pace(v4, 125), expected);

  link_of(v4).push_read("Axis Status: 01 00 01\n");
  EXPECT_EQ(texts(process_device_line(v4)), Texts{"setting"});
  // The count stood at 15 and the status line's poll did not count: 95 more empty polls reach 110.
  EXPECT_EQ(pace(v4, 105), (Sent{{95, "stat\n"}}));
}

TEST(Pacing, ReceiverV3SendsOnEverySixthEmptyPoll) {
  DeviceConnection v3 = connected<LunetV3Connection>({"r 1\n", "r 2\n"});
  EXPECT_EQ(pace(v3, 20), (Sent{{6, "r 1\n"}, {12, "r 2\n"}}));
}

TEST(Pacing, APollThatFindsALineDoesNotCount) {
  DeviceConnection mux = connected<VornixV3Connection>({"r 1\n"});
  EXPECT_EQ(pace(mux, 9), Sent{});
  link_of(mux).push_read("e\n");  // an echo: nothing to report, but the buffer was not empty
  EXPECT_TRUE(process_device_line(mux).empty());
  EXPECT_EQ(pace(mux, 1), (Sent{{1, "r 1\n"}}));
}

TEST(LineSplitting, EmptyFieldsCount) {
  EXPECT_EQ(split_by_delimiter("a\t\tb", Delimiter::Tab), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(split_by_delimiter(" a", Delimiter::Space), (std::vector<std::string_view>{"", "a"}));
  EXPECT_EQ(split_by_delimiter("a,b,", Delimiter::Comma), (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(split_by_delimiter("a b", Delimiter::Comma), (std::vector<std::string_view>{"a b"}));
  EXPECT_EQ(split_by_char("1;2", ';'), (std::vector<std::string_view>{"1", "2"}));
}

}  // namespace
