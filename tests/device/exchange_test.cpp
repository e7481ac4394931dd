// The command exchange's attempt rules, the firmware probes, the number reader and UTF-8 check.
#include <gtest/gtest.h>

#include "orvek/devices/exchange.h"
#include "orvek/devices/memory_link.h"
#include "orvek/devices/utf8.h"
#include "orvek/devices/vornix_v3/replies.h"
#include "outcome_text.h"

namespace {

using namespace orvek::devices;
using device_test::error_text;
using device_test::outcome_text;

// Values are compared as text. Overflow is not an error: 1e400 becomes inf, and -1e-400 shrinks to
// a zero that keeps its sign. A zero mantissa stays 0 even with the exponent 999999. Blanks are
// refused on either side, so a caller has to trim or split the line first. The UTF-8 check answers
// before the number rules do, which is why 1 followed by FF reports position 1 and not a bad
// number.
TEST(DeviceFloat, NumberReaderTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.00000", "1"},  {"-2", "-2"},       {".5", "0.5"},   {"5.", "5"},       {"1e-3", "0.001"},
      {"+2.5E+2", "250"}, {"NaN", "nan"},     {"-inf", "-inf"}, {"Infinity", "inf"}, {"1e400", "inf"},
      {"-1e-400", "-0"},  {"0.000e999999", "0"},
      {"", "error: Invalid floating point number"},
      {" 1", "error: Invalid floating point number"},
      {"1 ", "error: Invalid floating point number"},
      {"1.0.", "error: Invalid floating point number"},
      {"0x10", "error: Invalid floating point number"},
      {"1,5", "error: Invalid floating point number"},
      {".", "error: Invalid floating point number"},
      {"1e", "error: Invalid floating point number"},
      {"+-1", "error: Invalid floating point number"},
      {"nan(1)", "error: Invalid floating point number"},
      {"in", "error: Invalid floating point number"},
      {"1\xFF", "utf8 error at 1"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(outcome_text(parse_device_float(text)), expected) << "\"" << text << "\"";
  }
}

// Exact equality is intended: the reader must give the very double the compiler gives for the same
// literal. The three values are one with no exact binary form, the smallest normal double and the
// largest finite one, where a sloppy conversion would slip into a neighbour, zero or infinity.
TEST(DeviceFloat, RoundsToTheNearestDouble) {
  EXPECT_EQ(*parse_device_float("0.1"), 0.1);
  EXPECT_EQ(*parse_device_float("2.2250738585072014e-308"), 2.2250738585072014e-308);
  EXPECT_EQ(*parse_device_float("1.7976931348623157e308"), 1.7976931348623157e308);
}

// The first number counts the good bytes before the fault, the second the bytes that make up the
// faulty piece. In F0 9F 98 41 the first three bytes still form a valid beginning and 41 cannot
// continue it, so the length is 3. In E2 28 A1 the second byte already breaks the sequence, so it
// is 1. No length means the text ended too early and more bytes could still complete it.
TEST(Utf8Check, ReportsWhereDecodingStopped) {
  struct Case {
    std::string bytes;
    std::optional<Utf8Error> expected;
  };
  const Case cases[] = {
      {"plain", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
      {"ab\xFF", Utf8Error{2, 1}},
      {"\xC0\x80", Utf8Error{0, 1}},          // overlong
      {"\xED\xA0\x80", Utf8Error{0, 1}},      // surrogate
      {"\xF4\x90\x80\x80", Utf8Error{0, 1}},  // above U+10FFFF
      {"x\xE2\x82", Utf8Error{1, std::nullopt}},  // ends inside a sequence
      {"\xE2\x28\xA1", Utf8Error{0, 1}},
      {"\xF0\x9F\x98\x41", Utf8Error{0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_utf8(c.bytes), c.expected) << c.bytes;
}

// Space, tab, form feed, carriage return and line feed are cut from both ends, while the blank
// inside "x y" stays. A line made up of these bytes alone becomes empty.
TEST(LineTrimming, OnlyTheFiveWhitespaceBytes) {
  EXPECT_EQ(trim_line(" \t\f\r\nx y\r\n \t"), "x y");
  EXPECT_EQ(trim_line("\vx\v"), "\vx\v");  // vertical tab is not white space
  EXPECT_EQ(trim_line(" \r\n "), "");
}

// An attempt makes one read and then looks at no more than one complete line, even if more lines
// already wait in the buffer. With an echo and the reply in a single read, the first attempt uses
// up the echo and the second finds the reply, so two reads are counted. Ten attempts without a
// match end in the timeout.
TEST(CommandExchange, WritesOnceAndLooksAtOneLinePerAttempt) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // one entry per read attempt
    std::string expected;
    std::size_t reads_taken;
    std::string left_in_buffer;
  };
  const Case cases[] = {
      {"reply ends at the line feed; trimming removes the carriage return",
       {"Vornix 3 1.02\r\n"}, "1.02", 1, ""},
      {"a reply in two pieces is found in the attempt after its first piece",
       {"Vornix 3 1.", "02\n"}, "1.02", 2, ""},
      {"an echo line costs one attempt", {"v\nVornix 3 2.0\n"}, "2.0", 2, ""},
      {"bytes after the reply stay for later", {"Vornix 3 2.0\n1.5,1\n"}, "2.0", 1, "1.5,1\n"},
      {"a line of blanks costs an attempt", {"   \n", "Vornix 3 1\n"}, "1", 2, ""},
      {"the prefix without its blank never matches",
       {"Vornix 3\nVornix 3\nVornix 3\nVornix 3\nVornix 3\nVornix 3\nVornix 3\nVornix 3\nVornix 3\nVornix 3\n"},
       "io: TimedOut Timeout waiting for firmware version response", 10, ""},
      {"ten waiting lines use up every attempt though the reply follows",
       {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nVornix 3 1.0\n"},
       "io: TimedOut Timeout waiting for firmware version response", 10, "Vornix 3 1.0\n"},
      {"a version that is not UTF-8 fails at once and stays", {"Vornix 3 \xFF\n", "Vornix 3 1\n"}, "utf8 error at 0",
       1, "Vornix 3 \xFF\n"},
      {"silence", {}, "io: TimedOut Timeout waiting for firmware version response", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new link and an empty buffer for each case, because leftover bytes would cost the next
    // case attempts.
    MemoryLink link;
    for (const std::string& read : c.reads) link.push_read(read);
    std::string buffer;
    EXPECT_EQ(outcome_text(probe_vornix_v3_firmware(link, buffer)), c.expected);
    // One write whatever the outcome: ten silent attempts do not send the command again.
    EXPECT_EQ(link.writes(), std::vector<std::string>{"v\n"});
    // Reads that bring nothing count too, as the silent case shows with ten reads and no entry
    // pushed.
    EXPECT_EQ(link.reads_taken(), c.reads_taken);
    EXPECT_EQ(buffer, c.left_in_buffer);
  }
}

TEST(CommandExchange, ReceiverProbesDifferOnlyInTheirTerminators) {
  // A receiver v3 reply ending CR LF: the CR ends the line; the LF is left and trimmed later.
  MemoryLink v3;
  v3.push_read("Teravane RF Receiver 3.1\r\n");
  std::string buffer;
  EXPECT_EQ(outcome_text(probe_lunet_v3_firmware(v3, buffer)), "3.1");
  EXPECT_EQ(v3.writes(), std::vector<std::string>{"v\r"});
  EXPECT_EQ(buffer, "\n");

  MemoryLink v4;
  v4.push_read("Teravane RF Receiver 4.0.2\n");
  // Without this the line feed left by the v3 probe would stand before the v4 reply as a blank
  // line and use up an attempt.
  buffer.clear();
  EXPECT_EQ(outcome_text(probe_lunet_v4_firmware(v4, buffer)), "4.0.2");
  EXPECT_EQ(v4.writes(), std::vector<std::string>{"v\n"});
}

// The line has the right beginning but the value 7 is refused. That differs from a line that does
// not match, which is discarded while the exchange goes on to its next attempt.
TEST(CommandExchange, ParserFailureEndsAtOnceAndKeepsTheLine) {
  MemoryLink link;
  link.push_read("Output Mode = 7.\n");
  std::string buffer;
  auto mode = command_exchange<OutputMode>(link, buffer, "o\n", kLineFeed, vornix_v3::parse_vornix_output_mode);
  EXPECT_EQ(outcome_text(mode), "error: Invalid Output Mode");
  EXPECT_EQ(buffer, "Output Mode = 7.\n");
  EXPECT_EQ(link.reads_taken(), 1u);
}

TEST(CommandExchange, PortFailuresAreIoErrors) {
  std::string buffer;
  MemoryLink broken_read;
  broken_read.push_read("Vornix");
  broken_read.push_read_error(IoError::custom(IoErrorKind::BrokenPipe, "serial port hung up"));
  EXPECT_EQ(outcome_text(probe_vornix_v3_firmware(broken_read, buffer)), "io: BrokenPipe serial port hung up");
  EXPECT_EQ(buffer, "Vornix");  // what came before the failure stays

  MemoryLink broken_write;
  broken_write.fail_writes(IoError::from_errno(EIO));
  broken_write.push_read("Vornix 3 1\n");
  // Just the start is compared, since the rest is the system's own wording for EIO and may differ
  // between platforms.
  EXPECT_EQ(outcome_text(probe_vornix_v3_firmware(broken_write, buffer)).rfind("io: Other ", 0), 0u);
  EXPECT_EQ(broken_write.reads_taken(), 0u);  // nothing is read after a failed write
}

TEST(CommandExchange, AnEndlessLineIsDroppedNotAccumulated) {
  MemoryLink link;
  // More than a full receive buffer without a terminator: kept, it would leave no room for the reply.
  link.push_read(std::string(kReceiveBufferCap + 500, 'x'));
  link.push_read("\nVornix 3 9\n");
  std::string buffer;
  EXPECT_EQ(outcome_text(probe_vornix_v3_firmware(link, buffer)), "9");
  // An upper bound and not an exact count: the number of reads the flood takes is left open, as
  // long as the reply is found well before the ten attempts run out.
  EXPECT_LE(link.reads_taken(), 4u);
}

// The argument is printed as given, after one blank. Nothing is added to it, so a caller with a
// zero-based axis index must pass the index plus one.
TEST(CommandFormat, WordArgumentAndTerminator) {
  EXPECT_EQ(format_command("stat", '\n'), "stat\n");
  EXPECT_EQ(format_command("u", 8, '\r'), "u 8\r");
  EXPECT_EQ(format_command("lm", 3, '\n'), "lm 3\n");
}

}  // namespace
