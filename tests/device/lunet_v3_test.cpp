// The receiver v3: every reply parser, the transmitter-list query, the association command, and
// its position layouts and filter in the line processing.
#include <gtest/gtest.h>

#include "orvek/devices/line_processing.h"
#include "orvek/devices/lunet_v3/association.h"
#include "orvek/devices/lunet_v3/replies.h"
#include "orvek/devices/memory_link.h"
#include "outcome_text.h"

namespace {

using namespace orvek::devices;
using namespace orvek::devices::lunet_v3;
using device_test::ParserCase;

// Codes: EchoMode/RecordMarker on 0 off 1; Terminator CR/LF 0, CR 1, LF/CR 2, CR/CR 3, ; 4, * 5;
// Units mm 0 inches 1 DRO 2; LongScaleUsage enabled 0 disabled 1; AssociationMode enabled 0
// disabled 1; TransmitterType unprogrammed 0, encoder 1, SPC 2.
TEST(LunetV3Replies, ParserTable) {
  // The expected text is the code alone or "axis:code", with the axis counted from 0 while the
  // line counts from 1. "no match" means the line belongs to another parser; an error means the
  // beginning fitted but the value did not. The final full stop is a matter of each reply: echo
  // takes it or leaves it, the RF channel, association and units need it, and terminator, scale
  // direction and long scale refuse it. The delimiter parser falls back to the first byte, so
  // <TAB> in capitals gives "<".
  const ParserCase cases[] = {
      {PARSER(parse_lunet_v3_echo), "Echo Mode = on", "0"},
      {PARSER(parse_lunet_v3_echo), "Echo Mode = on.", "0"},
      {PARSER(parse_lunet_v3_echo), "Echo Mode now set to off", "1"},
      {PARSER(parse_lunet_v3_echo), "Echo Mode = off.", "1"},
      {PARSER(parse_lunet_v3_echo), "Echo Mode = of", "error: Invalid Echo mode"},
      {PARSER(parse_lunet_v3_output_mode), "Output Mode = 4", "4"},
      {PARSER(parse_lunet_v3_output_mode), "Output Mode now set to 2 (value, axis)", "2"},  // first byte only
      {PARSER(parse_lunet_v3_output_mode), "Output Mode = 5", "error: Invalid Output Mode"},
      {PARSER(parse_lunet_v3_delimiter), "Delimiter = <tab>", "\t"},
      {PARSER(parse_lunet_v3_delimiter), "Delimiter now set to <space>", " "},
      {PARSER(parse_lunet_v3_delimiter), "Delimiter = ,", ","},
      {PARSER(parse_lunet_v3_delimiter), "Delimiter = ,.", ","},
      {PARSER(parse_lunet_v3_delimiter), "Delimiter = <TAB>", "<"},  // never fails
      {PARSER(parse_lunet_v3_record_marker), "Marker Mode = off", "1"},
      {PARSER(parse_lunet_v3_record_marker), "Marker Mode now set to on.", "0"},
      {PARSER(parse_lunet_v3_record_marker), "Marker Mode = yes", "error: Invalid Record marker mode"},
      {PARSER(parse_lunet_v3_terminator), "Terminator = <CR>", "1"},
      {PARSER(parse_lunet_v3_terminator), "Terminator now set to *", "5"},
      {PARSER(parse_lunet_v3_terminator), "Terminator = <CR>.", "error: Invalid Terminator mode"},
      {PARSER(parse_lunet_v3_rf_channel), "RF channel selection is 7.", "7"},
      {PARSER(parse_lunet_v3_rf_channel), "New RF channel being set to 15.", "15"},
      {PARSER(parse_lunet_v3_rf_channel), "New RF channel being set to 10.", "10"},
      {PARSER(parse_lunet_v3_rf_channel), "New RF channel being set to 16.", "error: Invalid Channel Selection"},
      {PARSER(parse_lunet_v3_rf_channel), "RF channel selection is 7", "error: Invalid Channel Selection"},
      {PARSER(parse_lunet_v3_association), "Associate Transmitters (Learning) is enabled.", "0"},
      {PARSER(parse_lunet_v3_association), "Associate Transmitters (Learning) is disabled.", "1"},
      {PARSER(parse_lunet_v3_association), "Associate Transmitters (Learning) is on.", "error: Association mode invalid"},
      {PARSER(parse_lunet_v3_units), "Axis 3 reports position in DRO defined units.", "2:2"},
      {PARSER(parse_lunet_v3_units), "Axis 1 reports position in Inches.", "0:1"},
      {PARSER(parse_lunet_v3_units), "Axis 3 reports position in mm.", "error: Invalid Units Reported"},
      {PARSER(parse_lunet_v3_units), "Axis 9 reports position in MM.", "error: Invalid Axis Index"},
      {PARSER(parse_lunet_v3_scale_direction), "Scale direction for axis 2 is 1", "1:1"},
      {PARSER(parse_lunet_v3_scale_direction), "Scale direction for axis 2 is 1.", "error: Invalid Scale Direction Mode"},
      {PARSER(parse_lunet_v3_long_scale), "Long scale operation for axis 8 is Enabled", "7:0"},
      {PARSER(parse_lunet_v3_long_scale), "Long scale operation for axis 8 is Enabled.", "error: Invalid Long Scale Usage Mode"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 1 unprogrammed", "0:0"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 2 Encoder Type: 1", "1:1"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 3 Encoder Type: 2", "2:1"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 8 SPC Type", "7:2"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 2 Encoder Type: 3", "error: Invalid Transmitter Type"},
      // Any line starting "Axis N " that is no type text fails, the other axis replies included.
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 3 reports position in MM.", "error: Invalid Transmitter Type"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis 9 SPC Type", "error: Invalid Axis Index"},
      {PARSER(parse_lunet_v3_transmitter_type), "Axis Status: 1", "no match"},
  };
  // All rows share this loop, so the message names the parser and the line to show which row
  // failed.
  for (const ParserCase& c : cases) {
    EXPECT_EQ(c.run(c.line), c.expected) << c.parser << " on \"" << c.line << "\"";
  }
}

// Type replies for axes 1..8 in one read.
std::string type_lines(const char* first_axis_type, const char* others) {
  // Axis 1 gets its own text so that a test can make it differ from the other seven. Each line
  // ends in CR, the terminator this receiver uses.
  std::string lines = std::string("Axis 1 ") + first_axis_type + "\r";
  for (int n = 2; n <= 8; ++n) lines += "Axis " + std::to_string(n) + " " + others + "\r";
  return lines;
}

// The list command is answered with one type line for each axis. After that, each programmed axis
// is asked for its units, scale direction and long scale usage, in that order.
TEST(LunetV3Replies, TransmitterListAsksTheSettingsOfProgrammedAxesOnly) {
  MemoryLink link;
  link.push_read(type_lines("unprogrammed", "Encoder Type: 1"));
  // The loop starts at 2 because axis 1 is unprogrammed and must not be asked. If the query did
  // ask it, the extra commands would break the write count and the check that "u 2" comes right
  // after "l".
  for (int n = 2; n <= 8; ++n) {
    const std::string a = std::to_string(n);
    link.push_read("Axis " + a + " reports position in Inches.\r");
    link.push_read("Scale direction for axis " + a + " is 1\r");
    link.push_read("Long scale operation for axis " + a + " is Enabled\r");
  }
  std::string buffer;
  auto list = query_lunet_v3_transmitters(link, buffer);
  // An assertion and not an expectation, because the lines below read the list and there is none
  // after a failure.
  ASSERT_TRUE(list) << device_test::error_text(list.error());
  // An unprogrammed axis carries no settings at all, not default ones, so users of the list must
  // check before reading them.
  EXPECT_EQ((*list)[0], (Transmitter{TransmitterType::Unprogrammed, std::nullopt}));
  for (std::size_t axis = 1; axis < 8; ++axis) {
    EXPECT_EQ((*list)[axis],
              (Transmitter{TransmitterType::Encoder, AxisSettingsV3{ScaleDirection{1}, LongScaleUsage::Enabled, Units::Inches}}));
  }
  // One list command and three questions for each of seven axes make 22 writes. The assertion also
  // guards the indexing below.
  ASSERT_EQ(link.writes().size(), 1u + 7 * 3);
  EXPECT_EQ(link.writes()[0], "l\r");
  EXPECT_EQ(link.writes()[1], "u 2\r");
  EXPECT_EQ(link.writes().back(), "g 8\r");
  // The eight lines of one read took eight attempts, one line each: the list began with an empty
  // buffer after them.
  EXPECT_TRUE(buffer.empty());
}

// Two ways for the list to fail: an axis that stays silent uses up the attempts, and a line the
// type parser refuses ends the query at once. In both cases the caller gets an error and no
// partial list.
TEST(LunetV3Replies, TransmitterListFailures) {
  std::string buffer;
  MemoryLink seven;  // only seven axes ever report
  std::string lines = type_lines("SPC Type", "SPC Type");
  // Cuts the text where the line of axis 8 begins, leaving seven complete lines that each end in
  // CR.
  seven.push_read(lines.substr(0, lines.rfind("Axis 8")));
  auto incomplete = query_lunet_v3_transmitters(seven, buffer);
  ASSERT_FALSE(incomplete);
  // A missing axis gives a plain error here, not the TimedOut I/O error of a single command
  // exchange.
  EXPECT_EQ(device_test::error_text(incomplete.error()), "error: Timeout waiting for response");
  // The list has 32 attempts of its own, more than the ten of a single exchange. Seven of them
  // take the seven lines and the other 25 find nothing.
  EXPECT_EQ(seven.reads_taken(), 32u);

  MemoryLink odd;
  // The second query must start with an empty buffer, because its check below compares the whole
  // content.
  buffer.clear();
  odd.push_read("Axis 1 unprogrammed\rAxis 2 is broken\r");
  auto refused = query_lunet_v3_transmitters(odd, buffer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(device_test::error_text(refused.error()), "error: Invalid Transmitter Type");
  EXPECT_EQ(buffer, "Axis 2 is broken\r");  // the failing line stays
}

// The argument true means enable and is sent as 0, false is sent as 1, matching the codes of the
// association reply. Both commands go to the end of the queue, so "r 1" still goes out first. The
// connection is given no port here: queueing changes the queue and writes nothing itself.
TEST(LunetV3Replies, AssociationCommandQueuesBehindWaitingCommands) {
  LunetV3Connection c;
  c.command_queue = {"r 1\n"};
  queue_association_command(c, true);
  queue_association_command(c, false);
  EXPECT_EQ(c.command_queue, (std::deque<std::string>{"r 1\n", "A 0\r", "A 1\r"}));
}

// A connected v3 whose lines have the form value;unit;axis. The tests change the layout through
// v3() and send lines through feed().
struct LunetV3Line : ::testing::Test {
  LunetV3Line() {
    LunetV3Connection c;
    c.port = std::make_unique<MemoryLink>();
    c.output_mode = OutputMode{4};
    c.record_marker = RecordMarker::Off;
    c.delimiter_char = ';';
    // The connection owns its port through a unique_ptr, so it can be moved into the variant but
    // not copied.
    connection = std::move(c);
  }
  LunetV3Connection& v3() { return std::get<LunetV3Connection>(connection); }
  // The cast holds because the constructor put a MemoryLink there. The reference is valid as long
  // as the connection keeps that port.
  MemoryLink& link() { return static_cast<MemoryLink&>(*v3().port); }

  // One push and one poll. The bytes must end in CR, otherwise the line stays in the buffer and is
  // joined to the next one fed.
  std::string feed(const std::string& bytes) {
    link().push_read(bytes);
    return device_test::poll_text<LunetV3Message>(connection);
  }

  DeviceConnection connection;
};

// Modes 3 and 4 read value, unit and axis; modes 2 and 5 read value and axis and take the value as
// millimetres; in mode 1 the same line is unrecognized. With 2;IN;3 the value becomes 2 * 0.0254 =
// 0.0508 metres and axis 3 becomes index 2. An axis field of 33 fails as a string because it is
// not a single digit, while 9 is a digit outside 1 to 8.
TEST_F(LunetV3Line, PositionLayoutsFilterAndReports) {
  struct Case {
    std::uint8_t output_mode;
    RecordMarker marker;
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {4, RecordMarker::Off, "2;IN;3\r", "position 2 0.0508"},
      {3, RecordMarker::On, "M;2;MM;3\r", "position 2 0.002"},
      {3, RecordMarker::Off, "2;Mm;3\r", "error: Invalid units in position message."},
      {3, RecordMarker::Off, "2;MM;33\r", "error: Invalid Axis Index string"},
      {3, RecordMarker::Off, "2;MM;9\r", "error: Invalid Axis Index"},
      {2, RecordMarker::Off, "7.5;1\r", "position 0 0.0075"},
      {5, RecordMarker::Off, "7.5;1\r", "position 0 0.0075"},
      {1, RecordMarker::Off, "7.5;1\r", "unrecognized 7.5;1"},
      {4, RecordMarker::Off, "r 1\r", "nothing"},
      {4, RecordMarker::Off, "No transmitter associated with ID.\r", "nothing"},
      {4, RecordMarker::Off, "e\r", "unrecognized e"},
      {4, RecordMarker::Off, "Output Mode = 9\r", "error: Invalid Output Mode"},
      {4, RecordMarker::Off, "Axis 4 SPC Type\r", "setting #9"},
      {4, RecordMarker::Off, "Axis 4 lost\r", "error: Invalid Transmitter Type"},
      {4, RecordMarker::Off, "RF channel selection is 3.\r", "setting #7"},
  };
  for (const Case& c : cases) {
    // The layout is set directly on the live connection and applies from the next poll. This also
    // reaches mode 5, which the reply parser would refuse.
    v3().output_mode = OutputMode{c.output_mode};
    v3().record_marker = c.marker;
    EXPECT_EQ(feed(c.line), c.expected) << "mode " << int(c.output_mode) << " line \"" << c.line << "\"";
  }
}

// The v3 differs here from the v4, which stores such replies. Code that wants another v3 layout
// has to set the connection's fields itself.
TEST_F(LunetV3Line, RepliesAreReportedButTheLayoutNeverChanges) {
  EXPECT_EQ(feed("Delimiter now set to ,\r"), "setting #2");
  EXPECT_EQ(feed("Output Mode now set to 2\r"), "setting #1");
  EXPECT_EQ(v3().delimiter_char, ';');
  EXPECT_EQ(v3().output_mode, OutputMode{4});
  // The line still splits at the semicolon and is read with a unit field. Had either reply been
  // stored, the comma or the two-field mode would have kept it from being a position.
  EXPECT_EQ(feed("1;MM;1\r"), "position 0 0.001");
}

}  // namespace
