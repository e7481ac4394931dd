// The log's line format, daily file and background writer, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log/background_writer.h"
#include "platform/log/daily_file.h"
#include "platform/log/line_format.h"
#include "platform/log/line_subscriber.h"
#include "support/temp_dir.h"

namespace tabulon::log {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Builds a UTC time from its calendar parts, with no time zone involved. The sum is in
// microseconds or finer and is cast to the system clock's own tick, which differs between standard
// libraries.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss, int us = 0) {
  const sys_days date = year{y} / month{m} / day{d};
  return time_point_cast<system_clock::duration>(date + hours(hh) + minutes(mm) + seconds(ss) + microseconds(us));
}

// Read in binary so that the comparison sees the exact bytes written, line ends included.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A clock the test moves by hand.
struct FakeClock {
  // Shared, so that a clock already handed to a file or subscriber sees every later set; atomic,
  // so that it may be read from another thread. It starts at the epoch.
  std::shared_ptr<std::atomic<system_clock::rep>> now = std::make_shared<std::atomic<system_clock::rep>>(0);
  void set(system_clock::time_point t) { now->store(t.time_since_epoch().count()); }
  Clock clock() const {
    // Captures the shared counter and not the FakeClock, so the returned function stays valid
    // after the FakeClock is gone.
    return [n = now] { return system_clock::time_point(system_clock::duration(n->load())); };
  }
};

TEST(LineFormat, PlainLineHasTimestampLevelSpansTargetMessageAndFields) {
  const Fields span_fields{{"port", "COM3"}};
  auto outer = std::make_shared<const SpanContext>(SpanContext{"run_app_startup", {}});
  auto inner = std::make_shared<const SpanContext>(SpanContext{"connect", span_fields});
  const std::vector<std::shared_ptr<const SpanContext>> spans{outer, inner};
  const Fields fields{{"attempt", "2"}, {"reason", "busy"}};
  const Record record{Level::Warn, "tabulon_lib::hardware", "retrying", &fields, &spans};

  // Levels are right-aligned to five characters, hence the two blanks before WARN. Spans run from
  // the outermost to the innermost, joined by colons, and a span's fields follow its name in
  // braces; a span without fields gets no braces.
  EXPECT_EQ(format_line(record, utc(2026, 12, 14, 10, 11, 12, 123456), false),
            "2026-12-14T10:11:12.123456Z  WARN run_app_startup:connect{port=COM3}: tabulon_lib::hardware: "
            "retrying attempt=2 reason=busy\n");
}

// Null fields and null spans leave no stray blank or colon behind. The 7 microseconds are padded
// to 000007, and ERROR fills the five-character level column, so only one blank precedes it.
TEST(LineFormat, WithoutSpansTheTargetFollowsTheLevel) {
  const Record record{Level::Info, "tabulon_lib", "hello", nullptr, nullptr};
  EXPECT_EQ(format_line(record, utc(2026, 1, 2, 3, 4, 5, 7), false),
            "2026-01-02T03:04:05.000007Z  INFO tabulon_lib: hello\n");
  const Record error{Level::Error, "t", "e", nullptr, nullptr};
  EXPECT_EQ(format_line(error, utc(2026, 1, 2, 3, 4, 5), false), "2026-01-02T03:04:05.000000Z ERROR t: e\n");
}

TEST(LineFormat, ColourMarksTimestampLevelSpanAndTarget) {
  auto span = std::make_shared<const SpanContext>(SpanContext{"run_app_startup", {}});
  const std::vector<std::shared_ptr<const SpanContext>> spans{span};
  const Record record{Level::Error, "tabulon_lib", "boom", nullptr, &spans};
  // Each coloured part is closed by its own reset, so no style leaks into the next part or line.
  // The colon after the span lies outside its bold, the target's colon lies inside its dimming,
  // and the message stays plain.
  EXPECT_EQ(format_line(record, utc(2026, 12, 14, 0, 0, 0), true),
            "\x1b[2m2026-12-14T00:00:00.000000Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[1mrun_app_startup\x1b[0m: "
            "\x1b[2mtabulon_lib:\x1b[0m boom\n");
}

TEST(LineFormat, FieldValuesStayOnTheirLineEscapedAndCut) {
  struct Case {
    std::string value;
    std::string written;
  };
  const std::string long_value(5000, 'x');
  // 1023 plain bytes and a two-byte character across the cut: the cut moves before the character.
  const std::string across_cut = std::string(1023, 'y') + "\xC3\xA9z";
  // Simple values are written bare, and so is an empty one. Blanks, quotes or control characters
  // bring quotes and escapes, so "busy attempt=3" cannot pass for two fields. A value over 1024
  // bytes is cut and quoted even if it is all plain letters, and the number after it is the full
  // size: 1023 + 2 + 1 = 1026 for the last case.
  const std::vector<Case> cases{
      {"COM3", "COM3"},
      {"", ""},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"a\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: FORGED \"x\" \x1b[31mred\x1b[0m \\",
       R"("a\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: FORGED \"x\" \u{1b}[31mred\u{1b}[0m \\")"},
      {"busy attempt=3", R"("busy attempt=3")"},
      {"tab\there\r", R"("tab\there\r")"},
      {long_value, "\"" + std::string(1024, 'x') + "\"\u2026[5000 bytes]"},
      {across_cut, "\"" + std::string(1023, 'y') + "\"\u2026[1026 bytes]"},
  };
  for (const Case& c : cases) {
    // The second field shows that the line goes on normally after an escaped or cut value.
    const Fields fields{{"reason", c.value}, {"after", "1"}};
    const Record record{Level::Warn, "t", "m", &fields, nullptr};
    EXPECT_EQ(format_line(record, utc(2026, 1, 2, 3, 4, 5), false),
              "2026-01-02T03:04:05.000000Z  WARN t: m reason=" + c.written + " after=1\n")
        << c.value.substr(0, 40);
  }
}

TEST(LineFormat, ControlCharactersInTheMessageAndSpanFieldsAreEscaped) {
  const Fields span_fields{{"port", "COM3\nx"}};
  auto span = std::make_shared<const SpanContext>(SpanContext{"connect", span_fields});
  const std::vector<std::shared_ptr<const SpanContext>> spans{span};
  // The message is not wrapped in quotes, so its own quotes stay as they are and only the newline
  // and the escape byte are rewritten. The span's field value follows the rule for fields and is
  // quoted because of its newline.
  const Record record{Level::Error, "t", "device said: \"a\nb\x1b[0m\"", nullptr, &spans};
  EXPECT_EQ(format_line(record, utc(2026, 1, 2, 3, 4, 5), false),
            "2026-01-02T03:04:05.000000Z ERROR connect{port=\"COM3\\nx\"}: t: device said: \"a\\nb\\u{1b}[0m\"\n");
}

// Only presence and emptiness count, not meaning: "false" turns colour off just as "1" does. A
// null pointer stands for an unset variable.
TEST(LineFormat, NoColorSetting) {
  EXPECT_TRUE(colour_from_setting(nullptr));
  EXPECT_TRUE(colour_from_setting(""));  // set but empty: colour stays on
  EXPECT_FALSE(colour_from_setting("1"));
  EXPECT_FALSE(colour_from_setting("false"));
}

TEST(LineFormat, QuotedPathDoublesBackslashesAndEscapesQuotes) {
  EXPECT_EQ(quoted(R"(C:\Users\a "b")"), R"("C:\\Users\\a \"b\"")");
  EXPECT_EQ(quoted("/home/x/.cache/com.celvora.tabulon"), "\"/home/x/.cache/com.celvora.tabulon\"");
  EXPECT_EQ(quoted("a\nb\x01"), "\"a\\nb\\u{1}\"");
}

TEST(DailyFile, NamesFilesByUtcDate) {
  EXPECT_EQ(DailyFile::file_name("app.log", utc(2026, 12, 14, 23, 59, 59, 999999)), "app.log.2026-12-14");
  // The result is strictly later than the given time: midnight itself gives the midnight a day
  // later, so a file opened exactly then has a full day ahead. Month and year roll over with the
  // date.
  EXPECT_EQ(DailyFile::next_midnight(utc(2026, 12, 31, 19, 0, 0)), utc(2027, 1, 1, 0, 0, 0));
  EXPECT_EQ(DailyFile::next_midnight(utc(2026, 12, 14, 0, 0, 0)), utc(2026, 12, 15, 0, 0, 0));
}

TEST(DailyFile, CreatesMissingFoldersAndAppendsToTodaysFile) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "a" / "b";
  FakeClock clock;
  clock.set(utc(2026, 12, 14, 8, 0, 0));
  const fs::path today = folder / "app.log.2026-12-14";
  {
    // Each block destroys its file before going on, so the second opening meets a closed file with
    // content, and the final read needs no flush. The second line must be added to the first, not
    // replace it.
    auto file = DailyFile::open(folder, "app.log", clock.clock());
    ASSERT_TRUE(file.has_value()) << file.error();
    file->write("first\n");
  }
  {
    auto file = DailyFile::open(folder, "app.log", clock.clock());
    ASSERT_TRUE(file.has_value());
    file->write("second\n");
  }
  EXPECT_EQ(read_file(today), "first\nsecond\n");
}

TEST(DailyFile, FirstLineAfterMidnightGoesToTheNextDaysFile) {
  testing::TempDir dir;
  FakeClock clock;
  clock.set(utc(2026, 12, 14, 23, 59, 59, 999999));
  auto file = DailyFile::open(dir.path(), "app.log", clock.clock());
  ASSERT_TRUE(file.has_value());
  file->write("before\n");
  // One microsecond later, but on the next UTC day. The first write after that has to switch
  // files, and the one after it must stay in the new file.
  clock.set(utc(2026, 12, 15, 0, 0, 0));
  file->write("after\n");
  file->write("later\n");
  // The file is still open when it is read back, so buffered lines have to be pushed out first.
  file->flush();
  EXPECT_EQ(read_file(dir.path() / "app.log.2026-12-14"), "before\n");
  EXPECT_EQ(read_file(dir.path() / "app.log.2026-12-15"), "after\nlater\n");
  EXPECT_EQ(file->current_path(), dir.path() / "app.log.2026-12-15");
}

TEST(DailyFile, AFileInPlaceOfTheFolderFailsToOpen) {
  testing::TempDir dir;
  const fs::path blocker = dir.path() / "com.celvora.tabulon";
  std::ofstream(blocker) << "not a folder";
  // The folder's path is taken by a regular file, so no log file can be opened in it. The result
  // must be an error value with a reason.
  auto file = DailyFile::open(blocker, "app.log");
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().find("failed to open log file"), std::string::npos);
}

TEST(BackgroundWriter, WritesEveryLineInOrderAndDrains) {
  testing::TempDir dir;
  auto file = DailyFile::open(dir.path(), "app.log");
  ASSERT_TRUE(file.has_value());
  auto writer = BackgroundWriter::start(std::move(*file));
  ASSERT_TRUE(writer.has_value());
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    expected += line;
    // Stops at the first refused line, since a dropped line would make the comparison of the whole
    // file fail with a less clear message.
    ASSERT_TRUE((*writer)->push(line));
  }
  // A successful push only means that the line was queued; the file may be compared once the drain
  // has succeeded.
  ASSERT_TRUE((*writer)->drain(seconds(5)));
  EXPECT_EQ(read_file(dir.path() / DailyFile::file_name("app.log", system_clock::now())), expected);
}

TEST(BackgroundWriter, FullQueueDropsNewLinesWithoutBlocking) {
  testing::TempDir dir;
  auto file = DailyFile::open(dir.path(), "app.log");
  ASSERT_TRUE(file.has_value());
  // A queue of three places. The writer is paused while five lines are pushed, as it could
  // otherwise free places between pushes and make the result depend on timing.
  auto writer = BackgroundWriter::start(std::move(*file), 3);
  ASSERT_TRUE(writer.has_value());
  (*writer)->pause_for_tests(true);
  std::vector<bool> accepted;
  for (int i = 0; i < 5; ++i) accepted.push_back((*writer)->push("l" + std::to_string(i) + "\n"));
  // The newest lines are the ones refused: l0 to l2 keep their places, and l3 and l4 get false at
  // once instead of waiting for room.
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
  (*writer)->pause_for_tests(false);
  ASSERT_TRUE((*writer)->drain(seconds(5)));
  EXPECT_EQ(read_file(dir.path() / DailyFile::file_name("app.log", system_clock::now())), "l0\nl1\nl2\n");
}

TEST(BackgroundWriter, ReleasingTheGuardWritesPendingLinesAndStops) {
  testing::TempDir dir;
  auto file = DailyFile::open(dir.path(), "app.log");
  ASSERT_TRUE(file.has_value());
  auto writer = BackgroundWriter::start(std::move(*file));
  ASSERT_TRUE(writer.has_value());
  // A second owner, so that the writer object still exists after the guard is gone and can be
  // asked to take one more line.
  std::shared_ptr<BackgroundWriter> keep = *writer;
  {
    // Leaving this block destroys the guard, which has to write out the queued lines and stop the
    // writer. There is no drain call, so the file check below rests on the guard alone.
    LogWriterGuard guard(*writer);
    for (int i = 0; i < 100; ++i) keep->push("x\n");
  }
  // A stopped writer refuses the line, and the comparison below shows that it did not reach the
  // file either.
  EXPECT_FALSE(keep->push("after stop\n"));
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "x\n";
  EXPECT_EQ(read_file(dir.path() / DailyFile::file_name("app.log", system_clock::now())), expected);
}

TEST(LineSubscriber, FiltersThenFormatsIntoTheSink) {
  struct Collect : LineSink {
    std::vector<std::string> lines;
    // Runs in the thread that calls write, so the collected lines can be compared straight away
    // without a drain.
    bool push(std::string line) override {
      lines.push_back(std::move(line));
      return true;
    }
  };
  auto sink = std::make_shared<Collect>();
  FakeClock clock;
  clock.set(utc(2026, 12, 14, 1, 2, 3));
  LineSubscriber subscriber(Filter::default_filter(), false, sink, clock.clock());
  const Record info{Level::Info, "tabulon_lib", "kept", nullptr, nullptr};
  const Record debug{Level::Debug, "tabulon_lib", "dropped", nullptr, nullptr};
  subscriber.write(info);
  // Passed to write without asking enabled first: the subscriber has to apply its filter here as
  // well, and the default one drops debug records.
  subscriber.write(debug);
  EXPECT_EQ(sink->lines, (std::vector<std::string>{"2026-12-14T01:02:03.000000Z  INFO tabulon_lib: kept\n"}));
}

}  // namespace
}  // namespace tabulon::log
