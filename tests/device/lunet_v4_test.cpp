// The receiver v4: every reply parser, the axis-settings queries, and its position layouts, filter
// and stored settings in the line processing.
#include <gtest/gtest.h>

#include "orvek/devices/line_processing.h"
#include "orvek/devices/lunet_v4/replies.h"
#include "orvek/devices/memory_link.h"
#include "outcome_text.h"

namespace {

using namespace orvek::devices;
using namespace orvek::devices::lunet_v4;
using device_test::ParserCase;

// Codes: EchoMode/RecordMarker on 0 off 1; Delimiter tab 0 space 1 comma 2; Terminator CR/LF 0, CR 1,
// LF/CR 2, CR/CR 3, ; 4, * 5; Units mm 0 inches 1 DRO 2; LongScaleUsage enabled 0 disabled 1;
// OutputPorts serial+keyboard 0, serial 1, keyboard 2; KeyboardDelimiter none 0 … ENTER 8.
TEST(LunetV4Replies, ParserTable) {
  // The axis status is read by place: two hex digits, one byte skipped, two more, one skipped, two
  // more. So "+1x0a|ffTRAILING" gives 1, 10 and 255; the separators are not checked and the tail
  // is ignored. Most other replies need the final full stop, but units refuse it. The multiplier
  // limits lie outside the range, so 0.1 and 5 fail while 4.99999 passes. A Scaler line of 27
  // bytes is no match, one of 29 is. Keyboard delimiters show as axis/slot:code, both counted from
  // 0, and a bad axis is reported before a bad slot.
  const ParserCase cases[] = {
      {PARSER(parse_axis_status), "Axis Status: 01 00 1F", "1,0,31"},
      {PARSER(parse_axis_status), "Axis Status: +1x0a|ffTRAILING", "1,10,255"},
      {PARSER(parse_axis_status), "Axis Status: 01 00", "error: Connected byte not present"},
      {PARSER(parse_axis_status), "Axis Status: 0", "error: Status OK byte not present"},
      {PARSER(parse_axis_status), "Axis Status: 01 0", "error: Low battery byte not present"},
      {PARSER(parse_axis_status), "Axis Status: G0 00 00", "error: Status OK byte not valid hex"},
      {PARSER(parse_axis_status), "Axis Status: 01 -1 00", "error: Low battery byte not valid hex"},
      {PARSER(parse_axis_status), "Axis Status: 01 00 \xFF" "0", "error: Connected byte not valid UTF-8"},
      {PARSER(parse_axis_status), "Axis Status: \xC3\xA9 00 00", "error: Status OK byte not valid hex"},
      {PARSER(parse_axis_status), "Axis status: 01 00 00", "no match"},
      {PARSER(parse_lunet_v4_echo), "Echo Mode now set to off.", "1"},
      {PARSER(parse_lunet_v4_echo), "Echo Mode now set to off", "error: Invalid Echo mode"},
      {PARSER(parse_lunet_v4_output_mode), "Output Mode = 3.", "3"},
      {PARSER(parse_lunet_v4_output_mode), "Output Mode = 4.", "error: Invalid Output mode"},
      {PARSER(parse_lunet_v4_keyboard_output), "Keyboard output mode is now 2.", "2"},
      {PARSER(parse_lunet_v4_keyboard_output), "Keyboard output mode is 0.", "0"},
      {PARSER(parse_lunet_v4_keyboard_output), "Keyboard output mode is 4.", "error: Invalid Keyboard output mode"},
      {PARSER(parse_lunet_v4_delimiter), "Delimiter = <tab>.", "0"},
      {PARSER(parse_lunet_v4_delimiter), "Delimiter now set to ,.", "2"},
      {PARSER(parse_lunet_v4_delimiter), "Delimiter = <TAB>.", "error: Invalid Delimiter mode"},
      {PARSER(parse_lunet_v4_record_marker), "Serial Record Marker is now on.", "0"},
      {PARSER(parse_lunet_v4_record_marker), "Serial Record Marker is On.", "error: Invalid Serial record mode"},
      {PARSER(parse_lunet_v4_terminator), "Terminator now set to <CR/LF>.", "0"},
      {PARSER(parse_lunet_v4_terminator), "Terminator = ;.", "4"},
      {PARSER(parse_lunet_v4_terminator), "Terminator = ;", "error: Invalid Terminator mode"},
      {PARSER(parse_lunet_v4_units), "Axis 2 reports position in MM", "1:0"},
      {PARSER(parse_lunet_v4_units), "Axis 2 reports position  in Inches", "1:1"},
      {PARSER(parse_lunet_v4_units), "Axis 2 reports position by DRO defined", "1:2"},
      {PARSER(parse_lunet_v4_units), "Axis 2 reports position in MM.", "error: Invalid units reported"},
      {PARSER(parse_lunet_v4_units), "Axis 9 reports position in MM", "error: Invalid axis index"},
      {PARSER(parse_lunet_v4_units), "Axis 0 reports position in MM", "error: Invalid axis index"},
      {PARSER(parse_lunet_v4_scale_direction), "Scale direction for axis 8 is 1.", "7:1"},
      {PARSER(parse_lunet_v4_scale_direction), "Scale direction for axis 8 is 1", "error: Invalid scale direction mode"},
      {PARSER(parse_lunet_v4_long_scale), "Long ABS scale operation for axis 3 is Enabled.", "2:0"},
      {PARSER(parse_lunet_v4_long_scale), "Long scale operation for axis 3 is Disabled.", "2:1"},
      {PARSER(parse_lunet_v4_long_scale), "Long scale operation for axis 3", "error: Failed to parse long scale usage"},
      {PARSER(parse_lunet_v4_long_scale), "Long scale operation for axis 3 was Enabled.", "error: Failed to parse long scale usage"},
      {PARSER(parse_lunet_v4_long_scale), "Long scale operation for axis 3 is enabled.", "error: Invalid long scale usage"},
      {PARSER(parse_lunet_v4_long_scale), "Long scale operation for axis 9 is Enabled.", "error: Invalid axis index"},
      {PARSER(parse_lunet_v4_long_scale), "Long ABS scale operation", "no match"},
      {PARSER(parse_lunet_v4_long_scale), "Long scale usage of axis 1 is Enabled.", "no match"},
      {PARSER(parse_lunet_v4_output_ports), "Axis 1 output port is: Serial Only.", "0:1"},
      {PARSER(parse_lunet_v4_output_ports), "Axis 4 output port is: Serial and Keyboard.", "3:0"},
      {PARSER(parse_lunet_v4_output_ports), "Axis 1 output port is: Serial only.", "error: Invalid output ports"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 linear multiplier value is 1.00000.", "0:1"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 linear multiplier value is 4.99999.", "0:4.99999"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 linear multiplier value is 5.00000.", "error: Invalid linear multiplier"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 linear multiplier value is 0.10000.", "error: Invalid linear multiplier"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 linear multiplier value is .", "error: Invalid floating point number"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 5 linear multiplier value now 2.5.", "4:2.5"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 Scaler value is 1.5.", "no match"},  // 27 bytes
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 Scaler value is 1.500.", "0:1.5"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 2 Scaler value now 3.25000.", "1:3.25"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 9 Scaler value is 1.500.", "error: Invalid axis index"},
      {PARSER(parse_lunet_v4_linear_multiplier), "Axis 1 Scaler value was 1.500.", "no match"},
      {PARSER(parse_lunet_v4_display_resolution), "Axis 6 Resolution is 4.", "5:4"},
      {PARSER(parse_lunet_v4_display_resolution), "Axis 6 Resolution is 5.", "error: Invalid display resolution"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Keyboard Delimiter for axis 1, index: 1 is <ENTER>.", "0/0:8"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Axis 8 Keyboard Delimiter 3 is now: No delimiter.", "7/2:0"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Axis 2 Keyboard Delimiter 2 is now: <ARROW_LEFT>.", "1/1:5"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Keyboard Delimiter for axis 1, index: 4 is <TAB>.", "error: Invalid keyboard delimiter index"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Keyboard Delimiter for axis 9, index: 4 is <TAB>.", "error: Invalid axis index"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Keyboard Delimiter for axis 1, index: 1 is <enter>.", "error: Invalid keyboard delimiter"},
      // A long line beginning with "K" must be the report form.
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Keyboard delimiter for axis 1, index: 1 is <ENTER>.", "no match"},
      {PARSER(parse_lunet_v4_keyboard_delimiter), "Axis 1 Keyboard Delimiter 1 is now:", "no match"},
      // Notices are no reply of any parser.
      {PARSER(parse_lunet_v4_units), "Cannot complete command.  RF Axis has not yet reported.", "no match"},
  };
  // A row that expects "no match" matters as much as one that expects an error: the first lets a
  // line go on to other parsers, the second claims the line and reports it as broken.
  for (const ParserCase& c : cases) {
    EXPECT_EQ(c.run(c.line), c.expected) << c.parser << " on \"" << c.line << "\"";
  }
}

// Axis and slot are given from 0 and sent from 1, so axis 7 and slot 1 become "kd 8 2".
TEST(LunetV4Replies, KeyboardDelimiterQueryText) {
  EXPECT_EQ(format_keyboard_delimiter_query(0, 0), "kd 1 1\n");
  EXPECT_EQ(format_keyboard_delimiter_query(7, 1), "kd 8 2\n");
  EXPECT_EQ(format_keyboard_delimiter_query(2, 2), "kd 3 3\n");
  // Slot 9 lies outside 0 to 2 and turns into a question for the first slot, without an error. A
  // caller that must notice a wrong slot has to check it beforehand.
  EXPECT_EQ(format_keyboard_delimiter_query(2, 9), "kd 3 1\n");
}

// The nine replies of one axis.
void push_axis_replies(MemoryLink& link, int n) {
  // Here n is the number on the wire, from 1 to 8, not the index from 0 that the query takes.
  const std::string a = std::to_string(n);
  // The order must be that of the questions: units, scale direction, long scale, output port,
  // multiplier, resolution and the three keyboard delimiters. An exchange discards lines that do
  // not match, so a reply placed too early would be gone by the time its question is asked.
  for (const std::string& reply :
       {"Axis " + a + " reports position in MM\n", "Scale direction for axis " + a + " is 0.\n",
        "Long scale operation for axis " + a + " is Disabled.\n", "Axis " + a + " output port is: Serial Only.\n",
        "Axis " + a + " linear multiplier value is 1.00000.\n", "Axis " + a + " Resolution is 3.\n",
        "Axis " + a + " Keyboard Delimiter 1 is now: <TAB>.\n", "Axis " + a + " Keyboard Delimiter 2 is now: ,.\n",
        "Axis " + a + " Keyboard Delimiter 3 is now: <ENTER>.\n"}) {
    // Each reply is a read of its own, so every question finds its answer in the first attempt.
    link.push_read(reply);
  }
}

// An axis takes nine commands, each sent after the reply to the one before. The first command
// without an answer ends the whole query.
TEST(LunetV4Replies, AxisQueriesAskEverySettingAndStopAtTheFirstSilence) {
  MemoryLink link;
  push_axis_replies(link, 1);
  std::string buffer;
  // Index 0 is asked for as axis 1, as the commands below show.
  auto one = query_lunet_v4_axis_settings(link, buffer, 0);
  ASSERT_TRUE(one) << device_test::error_text(one.error());
  EXPECT_EQ(link.writes(), (std::vector<std::string>{"u 1\n", "s 1\n", "g 1\n", "op 1\n", "lm 1\n", "dr 1\n",
                                                     "kd 1 1\n", "kd 1 2\n", "kd 1 3\n"}));
  // The slots keep the order in which they were asked, and the reply ",." is the comma followed by
  // the closing full stop.
  EXPECT_EQ(one->keyboard_delimiters,
            (std::array{KeyboardDelimiter::Tab, KeyboardDelimiter::Comma, KeyboardDelimiter::Enter}));
  EXPECT_EQ(one->display_resolution, DisplayResolution{3});
  EXPECT_EQ(one->output_ports, OutputPorts::SerialOnly);

  // A receiver that stops answering after axis 4: the query fails while asking axis 5.
  MemoryLink quits;
  for (int n = 1; n <= 4; ++n) push_axis_replies(quits, n);
  // The buffer is used again without clearing it: the nine replies were all taken out as whole
  // lines, so nothing of the first query is left to be read as an answer.
  auto all = query_lunet_v4_all_axes(quits, buffer);
  // The four axes that did answer are not handed back, since the outcome holds either all the axes
  // or an error.
  ASSERT_FALSE(all);
  // An unanswered axis question ends with the same timeout text as a firmware probe, so the text
  // alone does not tell which command was left without a reply.
  EXPECT_EQ(device_test::error_text(all.error()), "io: TimedOut Timeout waiting for firmware version response");
  // Four complete axes make 36 commands, and the one unanswered question makes 37. Nothing more is
  // sent for axis 5 or the axes after it.
  EXPECT_EQ(quits.writes().size(), 4u * 9 + 1);
  EXPECT_EQ(quits.writes().back(), "u 5\n");
}

// A connected v4 that starts with the longest layout: marker, value, unit and axis, separated by
// commas. Tests change the layout either directly through v4() or by feeding replies, which this
// receiver stores.
struct LunetV4Line : ::testing::Test {
  LunetV4Line() {
    LunetV4Connection c;
    c.port = std::make_unique<MemoryLink>();
    c.output_mode = OutputMode{3};
    c.record_marker = RecordMarker::On;
    c.delimiter = Delimiter::Comma;
    // Moved because the port is held by a unique_ptr, which cannot be copied.
    connection = std::move(c);
  }
  LunetV4Connection& v4() { return std::get<LunetV4Connection>(connection); }
  // Valid for this fixture because its constructor installs a MemoryLink as the port.
  MemoryLink& link() { return static_cast<MemoryLink&>(*v4().port); }

  // Gives the outcome of a single poll as text, "nothing" when the line was dropped. Each line
  // needs its closing line feed, or it would wait in the buffer and run into the next one.
  std::string feed(const std::string& bytes) {
    link().push_read(bytes);
    return device_test::poll_text<LunetV4Message>(connection);
  }

  DeviceConnection connection;
};

// Mode 3 expects value, unit and axis, mode 2 value and axis in millimetres, and modes 0 and 1 no
// position at all. A marker adds one field in front whose text does not matter, as "A" and "#"
// show. The number of fields must fit exactly, otherwise the line is unrecognized and not an
// error. For "A,1.5,MM,2" the result is 0.0015 metres on index 1. Once the count fits, the number
// is checked before the unit, so "x,mm,2" reports the number.
TEST_F(LunetV4Line, PositionLayoutsFollowOutputModeAndRecordMarker) {
  struct Case {
    std::uint8_t output_mode;
    RecordMarker marker;
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {3, RecordMarker::On, "A,1.5,MM,2\n", "position 1 0.0015"},
      {3, RecordMarker::On, "A,1,IN,8\n", "position 7 0.0254"},
      {3, RecordMarker::Off, "A,1.5,MM,2\n", "unrecognized A,1.5,MM,2"},
      {3, RecordMarker::Off, "1.5,MM,2\n", "position 1 0.0015"},
      {3, RecordMarker::Off, "1.5,mm,2\n", "error: Invalid units in position message."},
      {3, RecordMarker::Off, "x,mm,2\n", "error: Invalid floating point number"},  // the number first
      {3, RecordMarker::Off, "1.5,MM,9\n", "error: Invalid axis index"},
      {3, RecordMarker::Off, "1.5,MM,\n", "error: Invalid axis index string"},
      {2, RecordMarker::Off, "-4,1\n", "position 0 -0.004"},
      {2, RecordMarker::On, "#,-4,1\n", "position 0 -0.004"},
      {2, RecordMarker::Off, "1.5,MM,2\n", "unrecognized 1.5,MM,2"},
      {1, RecordMarker::Off, "-4,1\n", "unrecognized -4,1"},
      {0, RecordMarker::Off, "-4,1\n", "unrecognized -4,1"},
  };
  for (const Case& c : cases) {
    // Both fields are set for every row, because the connection is shared and would otherwise keep
    // the layout of the row before.
    v4().output_mode = OutputMode{c.output_mode};
    v4().record_marker = c.marker;
    EXPECT_EQ(feed(c.line), c.expected) << "mode " << int(c.output_mode) << " line \"" << c.line << "\"";
  }
}

// Lines that echo a command, in small or capital letters, and the receiver's notices leave no
// result at all. They have to be dropped before the parsers see them, or they would come out as
// unrecognized lines. The match is on known commands, so "ko" passes through although it begins
// like "kd".
TEST_F(LunetV4Line, FilterDropsEchoesAndNotices) {
  const std::pair<const char*, const char*> cases[] = {
      {"stat\n", "nothing"},
      {"kd 1 1\n", "nothing"},
      {"KD 1 1 4\n", "nothing"},
      {"Cannot complete command.  RF Axis has not yet reported.\n", "nothing"},
      {"Axis 0 has not reported\n", "nothing"},
      {"Axis 8 has not reported\n", "nothing"},
      {"Axis 3 is an SPC transmitter.  This command not allowed.\n", "nothing"},
      // Axis 9 is not among the notices: it goes on to the parsers.
      {"Axis 9 has not reported\n", "unrecognized Axis 9 has not reported"},
      {"ko\n", "unrecognized ko"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(feed(bytes), expected) << bytes;
}

// The steps build on each other. The fixture starts with mode 3, a marker and commas; each reply
// is stored at once and decides how the next position line is read, so the order of the feeds
// cannot be changed freely.
TEST_F(LunetV4Line, RepliesAreStoredAndLaterLinesUseThem) {
  EXPECT_EQ(feed("Output Mode now set to 2.\n"), "setting #2");
  EXPECT_EQ(feed("Serial Record Marker is now off.\n"), "setting #5");
  EXPECT_EQ(feed("Delimiter = <space>.\n"), "setting #4");
  // This line is a position only if all three replies were stored: two fields, no marker, split at
  // the blank. It gives 2.5 mm as 0.0025 metres, and axis 3 as index 2.
  EXPECT_EQ(feed("2.5 3\n"), "position 2 0.0025");

  link().push_read("Axis 2 Keyboard Delimiter 3 is now: <ARROW_UP>.\n");
  // Polled directly instead of through feed(), because the test needs the message itself and not
  // its short text.
  auto results = process_device_line(connection);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]);
  // A wrong kind of message makes std::get throw, which fails the test here.
  const auto& setting = std::get<lunet_v4::AxisSetting>(std::get<LunetV4Message>(*results[0]));
  EXPECT_EQ(setting.axis_index, 1);
  // The message carries all three slots of the axis and not just the changed one. The other two
  // are None because this connection has not been told their values yet.
  EXPECT_EQ(std::get<KeyboardDelimiters>(setting.value).slots,
            (std::array{KeyboardDelimiter::None, KeyboardDelimiter::None, KeyboardDelimiter::UpArrow}));

  // A slot outside the three is refused and nothing changes.
  EXPECT_EQ(feed("Axis 2 Keyboard Delimiter 4 is now: <TAB>.\n"), "error: Invalid keyboard delimiter index");
  // Slot 3 on the wire is index 2 here. It still holds the value stored before, so the refused
  // reply did not overwrite a neighbour.
  EXPECT_EQ(v4().axes[1].keyboard_delimiters[2], KeyboardDelimiter::UpArrow);

  // The flag tells whether the receiver has sent a readable status, and the paced polls ask for a
  // status only after that. A malformed one must therefore leave it false.
  EXPECT_FALSE(v4().status_seen);
  EXPECT_EQ(feed("Axis Status: 01 G0 01\n"), "nothing");  // a malformed status is dropped silently
  EXPECT_FALSE(v4().status_seen);
  EXPECT_EQ(feed("Axis Status: 01 00 01\n"), "setting #8");
  EXPECT_TRUE(v4().status_seen);
  // The bytes are stored as numbers in the order they were sent: status OK, low battery,
  // connected.
  EXPECT_EQ(v4().axis_status, (AxisStatus{1, 0, 1}));
}

}  // namespace
