// The multiplexer v3: every reply parser, the settings query, and its position layouts and echo
// handling in the line processing.
#include <gtest/gtest.h>

#include "orvek/devices/line_processing.h"
#include "orvek/devices/memory_link.h"
#include "orvek/devices/vornix_v3/replies.h"
#include "outcome_text.h"

namespace {

using namespace orvek::devices;
using namespace orvek::devices::vornix_v3;
using device_test::ParserCase;

// Codes: EchoMode/RecordMarker on 0 off 1; Delimiter tab 0 space 1 comma 2; Terminator CR/LF 0, CR 1,
// LF/CR 2, CR/CR 3, ; 4, * 5; Units mm 0 inches 1; LongScaleUsage enabled 0 disabled 1.
TEST(VornixV3Replies, ParserTable) {
  // A parser answers "no match" when the line does not have its reply's form, and an error when
  // the form fits but a value does not. Axes are numbered 1 to 3 on the line and from 0 in the
  // outcome, so "Axis 2 reports position in MM" gives "1:0". Multipliers of 1.00000 and 4.99999
  // pass, while 0.10000, 5.00000 and NaN are refused. The index in a UTF-8 error counts from the
  // start of the number, not of the line.
  const ParserCase cases[] = {
      {PARSER(parse_vornix_axis_status), "Axis Status: 7", "7"},
      {PARSER(parse_vornix_axis_status), "Axis Status: 9", "9"},
      {PARSER(parse_vornix_axis_status), "Axis Status: 12", "1"},  // only the first byte counts
      {PARSER(parse_vornix_axis_status), "Axis Status: x", "error: Invalid u8 in axis status"},
      {PARSER(parse_vornix_axis_status), "Axis Status: +", "error: Invalid u8 in axis status"},
      {PARSER(parse_vornix_axis_status), "Axis Status: \xC3\xA9", "error: Invalid UTF-8 in axis status"},
      {PARSER(parse_vornix_axis_status), "Axis Status:", "no match"},
      {PARSER(parse_vornix_echo), "Echo Mode = on.", "0"},
      {PARSER(parse_vornix_echo), "Echo Mode now set to off.", "1"},
      {PARSER(parse_vornix_echo), "Echo Mode = on", "error: Invalid echo mode"},
      // 21 bytes or more but with the short leading text: still the short form.
      {PARSER(parse_vornix_echo), "Echo Mode = off.      x", "error: Invalid echo mode"},
      {PARSER(parse_vornix_echo), "Echo mode = on.", "no match"},
      {PARSER(parse_vornix_output_mode), "Output Mode = 3.", "3"},
      {PARSER(parse_vornix_output_mode), "Output Mode now set to 0.", "0"},
      {PARSER(parse_vornix_output_mode), "Output Mode = 7.", "error: Invalid Output Mode"},
      {PARSER(parse_vornix_output_mode), "Output Mode = 3", "error: Invalid Output Mode"},
      {PARSER(parse_vornix_delimiter), "Delimiter = ,.", "2"},
      {PARSER(parse_vornix_delimiter), "Delimiter now set to <tab>.", "0"},
      {PARSER(parse_vornix_delimiter), "Delimiter = <space>.", "1"},
      {PARSER(parse_vornix_delimiter), "Delimiter = ;.", "error: Invalid Delimiter"},
      {PARSER(parse_vornix_record_marker), "Serial Record Marker is now off.", "1"},
      {PARSER(parse_vornix_record_marker), "Serial Record Marker is on.", "0"},
      {PARSER(parse_vornix_record_marker), "Serial Record Marker is maybe.", "error: Invalid Serial Record Marker Mode"},
      {PARSER(parse_vornix_terminator), "Terminator now set to <CR/LF>.", "0"},
      {PARSER(parse_vornix_terminator), "Terminator = *.", "5"},
      {PARSER(parse_vornix_terminator), "Terminator = <LF/CR>.", "2"},
      {PARSER(parse_vornix_terminator), "Terminator = <cr>.", "error: Invalid Terminator Mode"},
      {PARSER(parse_vornix_units), "Axis 2 reports position in MM", "1:0"},
      {PARSER(parse_vornix_units), "Axis 2 reports position  in Inches", "1:1"},
      {PARSER(parse_vornix_units), "Axis 2 reports position in mm", "error: Invalid Units Reported"},
      {PARSER(parse_vornix_units), "Axis 4 reports position in MM", "error: Invalid axis index"},
      {PARSER(parse_vornix_units), "Axis 2 reported position in MM", "no match"},
      {PARSER(parse_vornix_scale_direction), "Scale direction for axis 3 is 1.", "2:1"},
      {PARSER(parse_vornix_scale_direction), "Scale direction for axis 1 is 2.", "error: Invalid Scale Direction Mode"},
      {PARSER(parse_vornix_scale_direction), "Scale direction for axis 0 is 1.", "error: Invalid axis index"},
      {PARSER(parse_vornix_long_scale), "Long ABS scale operation for axis 2 is Disabled.", "1:1"},
      {PARSER(parse_vornix_long_scale), "Long ABS scale operation for axis 1 is Enabled.", "0:0"},
      {PARSER(parse_vornix_long_scale), "Long ABS scale operation for axis 1 is enabled.", "error: Invalid Long Scale Usage"},
      {PARSER(parse_vornix_long_scale), "Long scale operation for axis 1 is Enabled.", "no match"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 1.00000.", "0:1"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 4.99999.", "0:4.99999"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 5.00000.", "error: Invalid Linear Multiplier"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 0.10000.", "error: Invalid Linear Multiplier"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is +nan.", "error: Invalid Linear Multiplier"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 3 linear multiplier value now 2.00000.", "2:2"},
      // 38 bytes: too short to be the reply.
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 1.0.", "no match"},
      // No final period: the last byte is dropped unseen, so 1.005 reads as 1.00.
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 1.005", "0:1"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is 1,500.", "error: Invalid floating point number"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 1 linear multiplier value is \xFF.000.", "utf8 error at 0"},
      {PARSER(parse_vornix_linear_multiplier), "Axis 7 linear multiplier value is 1.00000.", "error: Invalid axis index"},
      {PARSER(parse_vornix_display_resolution), "Axis 1 Resolution is 4.", "0:4"},
      {PARSER(parse_vornix_display_resolution), "Axis 1 Resolution is 5.", "error: Invalid Display Resolution"},
      {PARSER(parse_vornix_encoder_sensitivity), "Axis 3 Sensitivity is 3.", "2:3"},
      {PARSER(parse_vornix_encoder_sensitivity), "Axis 3 Sensitivity is 4.", "error: Invalid Encoder Sensitivity Mode"},
  };
  // Many parsers share this table, so a failure prints the parser's name as well as the line.
  for (const ParserCase& c : cases) {
    EXPECT_EQ(c.run(c.line), c.expected) << c.parser << " on \"" << c.line << "\"";
  }
}

TEST(VornixV3Replies, SettingsQueryAsksSixQuestionsAndTakesAnyAxisReport) {
  // The link serves queued replies and records what is written to it, so a whole exchange can be
  // prepared first and its questions checked afterwards.
  MemoryLink link;
  // The reply about axis 3 answers axis 1's question: the axis is only range-checked.
  for (const char* reply : {"Axis 3 reports position in Inches\n", "Scale direction for axis 1 is 1.\n",
                            "Long ABS scale operation for axis 1 is Enabled.\n",
                            "Axis 1 linear multiplier value is 1.50000.\n", "Axis 1 Resolution is 3.\n",
                            "Axis 1 Sensitivity is 2.\n"}) {
    // All replies are queued before the first question is asked, so their order must be that of
    // the questions: units, scale direction, long scale, multiplier, resolution, sensitivity.
    // Swapping two would hand a reply to the wrong parser.
    link.push_read(reply);
  }
  // Both queries in this test use the same buffer, so the second one starts with a buffer that has
  // already been used.
  std::string buffer;
  // The axis argument counts from 0, while the commands carry the device's numbering: 0 here
  // becomes the 1 in "u 1".
  auto settings = query_vornix_v3_settings(link, buffer, 0);
  ASSERT_TRUE(settings) << device_test::error_text(settings.error());
  // The members stand in a different order from the questions: the multiplier comes first although
  // it is asked fourth. Inches can only have come from the reply that names axis 3.
  EXPECT_EQ(*settings, (AxisSettingsMux{1.5, DisplayResolution{3}, EncoderSensitivity{2}, Units::Inches,
                                        ScaleDirection{1}, LongScaleUsage::Enabled}));
  // Each question is a separate write ending in a line feed, and the sequence is checked as well
  // as the content.
  EXPECT_EQ(link.writes(), (std::vector<std::string>{"u 1\n", "s 1\n", "g 1\n", "lm 1\n", "dr 1\n", "es 1\n"}));

  // A bad reply ends the query at once; nothing further is asked.
  MemoryLink failing;
  // This reply is valid, so the query moves on to its second question, where direction 7 is
  // refused.
  failing.push_read("Axis 2 reports position in MM\n");
  failing.push_read("Scale direction for axis 2 is 7.\n");
  auto refused = query_vornix_v3_settings(failing, buffer, 1);
  ASSERT_FALSE(refused);
  // The caller gets the parser's own error, with the same text as in the table above, not a
  // general failure of the query.
  EXPECT_EQ(device_test::error_text(refused.error()), "error: Invalid Scale Direction Mode");
  // The two writes are the units and scale direction questions; the other four were never sent.
  EXPECT_EQ(failing.writes().size(), 2u);
}

// A connected multiplexer fed through a memory link.
struct VornixLine : ::testing::Test {
  // The connection owns the link through its port. The delimiter is set to a comma because the
  // position lines below are split on it, and it has to be set before the move into the variant.
  VornixLine() {
    VornixV3Connection c;
    c.port = std::make_unique<MemoryLink>();
    c.delimiter = Delimiter::Comma;
    connection = std::move(c);
  }
  // std::get throws if the variant holds another kind of connection, so a test must not replace
  // the multiplexer set up by the constructor.
  VornixV3Connection& mux() { return std::get<VornixV3Connection>(connection); }
  // The static_cast is valid only because the constructor installs a MemoryLink; it performs no
  // check, so another port type here would be undefined behaviour.
  MemoryLink& link() { return static_cast<MemoryLink&>(*mux().port); }

  // What the line processing makes of one line: the outcome text, "nothing", or the message.
  std::string feed(const std::string& bytes) {
    // The bytes must include their line ending, since "e\n" and "e\r" have different outcomes.
    // Pass one line per call: the poll text expects at most one result and describes only the
    // first.
    link().push_read(bytes);
    return device_test::poll_text<VornixV3Message>(connection);
  }

  // Each TEST_F gets a fresh connection, but within one test the settings learned from a line stay
  // in force for the following calls.
  DeviceConnection connection;
};

TEST_F(VornixLine, PositionLayoutsEchoesAndReplies) {
  // With a comma as delimiter four layouts are accepted: value and axis, or value, unit and axis,
  // each with or without a leading "*". A value without a unit is taken as millimetres here, so
  // 1.0 gives 0.001 m; 25.4 IN gives 25.4 × 0.0254 = 0.64516 m. Fields after the axis are ignored
  // in the layouts with a unit. A single digit outside 1 to 3 and a longer axis text such as 12
  // produce different errors. The number after "setting #" is the position in the message variant,
  // counted from 0.
  const std::pair<const char*, const char*> cases[] = {
      {"1.0,2\n", "position 1 0.001"},
      {"*,-2.5,1\n", "position 0 -0.0025"},
      {"12.5,MM,3\n", "position 2 0.0125"},
      {"1,IN,1\n", "position 0 0.0254"},
      {"*,25.4,IN,1\n", "position 0 0.64516"},
      {"2,MM,2,extra,fields\n", "position 1 0.002"},
      {"*,1,MM,2,x\n", "position 1 0.001"},
      {"1.0,4\n", "error: Invalid axis index"},
      {"1.0,12\n", "error: Invalid axis index string"},
      {"abc,1\n", "error: Invalid floating point number"},
      {"1,mm,1\n", "unrecognized 1,mm,1"},  // three fields but no layout
      {"e\n", "nothing"},
      {"stat\n", "nothing"},
      {"r 1\n", "nothing"},
      {"e\r", "unrecognized e"},  // only "e" with a line feed is the echo
      {"   \r\n", "nothing"},
      {"Output Mode = 2.\n", "setting #2"},
      {"Output Mode = 9.\n", "error: Invalid Output Mode"},
      {"hello\n", "unrecognized hello"},
      {"\xFF\xFE\n", "utf8 error at 0"},
      // The echo of a set command in front of its reply loses its first six bytes.
      {"LM 1 Axis 1 linear multiplier value now 2.00000.\n", "unrecognized xis 1 linear multiplier value now 2.00000."},
      {"DR 1 2      \n", "nothing"},
      {"ES 1 2\n", "nothing"},  // shorter than 13 bytes: the filter drops it
  };
  // All rows pass through the same connection in order. A row that changed the delimiter would
  // alter how the later rows are split, so such lines are kept in the next test.
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(feed(bytes), expected) << "line \"" << bytes << "\"";
  }
}

TEST_F(VornixLine, RepliesUpdateTheSettingsThatLayOutLaterLines) {
  // The reply is both reported as a message and stored in the connection, which is why the next
  // check reads the delimiter there.
  EXPECT_EQ(feed("Delimiter = <tab>.\n"), "setting #3");
  EXPECT_EQ(mux().delimiter, Delimiter::Tab);
  // The tab now separates value and axis: 1.5 mm on axis 2 becomes 0.0015 m at index 1.
  EXPECT_EQ(feed("1.5\t2\n"), "position 1 0.0015");
  // The comma no longer splits anything, so a line that would have been a position before the
  // change is now returned whole as unrecognized.
  EXPECT_EQ(feed("1.5,2\n"), "unrecognized 1.5,2");

  EXPECT_EQ(feed("Axis 2 linear multiplier value now 2.50000.\n"), "setting #6");
  // The reply names axis 2, so the value lands at index 1. 2.5 is exact in binary, which makes the
  // direct comparison sound.
  EXPECT_EQ(mux().axes[1].linear_multiplier, 2.5);
  EXPECT_EQ(feed("Axis Status: 4\n"), "setting #7");
  // The status belongs to the multiplexer as a whole, not to one axis, and is stored as the number
  // 4, not as the character '4'.
  EXPECT_EQ(mux().axis_status, 4);
}

}  // namespace
