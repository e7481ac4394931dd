// The CSV record: the header block, the skew line in each state, one line per measurement kind,
// the spellings of values that are not finite, and the one quoting that keeps a line whole.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/import_export/measurement_csv.h"

namespace tabulon::model {
namespace {

// Compares the text that measurement_csv returns with lines written out by hand. Each test passes
// a header, a skew set-up and a list of records; most then pick single lines by index, where 0 to
// 4 are the header block and 5 onwards hold one record each. Lengths go in as metres and angles as
// radians, and are expected back as millimetres and degrees with two decimals. The quoting test
// searches the raw text instead, because a quoted field may itself hold a line break.
const CsvHeader kHeader{"2024-03-07", "14-05-09", "Unknown User"};
// Pads a line of six fields to the full sixteen columns: five commas between the fields plus these
// ten make fifteen separators. Lines with four fields take twelve commas for the same reason.
const std::string kTen(10, ',');

// getline drops the line ends and yields no extra empty line after the last one, so the size
// equals the number of terminated lines. It also splits inside quoted fields.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

MeasurementId id(const char* name) { return {name, Uuid{}}; }

TEST(MeasurementCsv, AnEmptyListGivesTheFiveHeaderLines) {
  const std::string text = measurement_csv(kHeader, SkewSetup{}, {});
  // Comparing the whole text also fixes the final newline and the column order that the row tests
  // rely on. The two escaped bytes are the degree sign in UTF-8.
  EXPECT_EQ(text,
            "Date,Time,Operator,Part ID,Nominal Length,Nominal Width" + kTen + "\n" +
                "2024-03-07,14-05-09,Unknown User,Free Measurement" + std::string(12, ',') + "\n" +
                "Skew,Skew X1,Skew Y1,Skew X2,Skew Y2,Calc Skew \xC2\xB0" + kTen + "\n" +
                ",N/A,N/A,N/A,N/A,N/A" + kTen + "\n" +
                "Feature,Name,X1,Y1,X2,Y2,X3,Y3,Line Length,Line Slope,Line Straightness Max Deviation,"
                "Arc Length Center X,Arc Length Center Y,Arc Length Radius,Arc Length Theta,Arc Length\n");
}

TEST(MeasurementCsv, TheSkewLineInEachState) {
  struct Case {
    SkewSetup skew;
    std::string line;
  };
  const auto setup = [](std::optional<double> ox, std::optional<double> oy, std::optional<double> px,
                        std::optional<double> py) {
    SkewSetup s;
    s.origin_x = ox;
    s.origin_y = oy;
    s.point_x = px;
    s.point_y = py;
    return s;
  };
  // A pair prints only when both of its coordinates are set: x = 0.001 without y gives N/A twice.
  // The angle needs both pairs and runs from 0 up to 360, so a point straight below the origin
  // gives 270.00, not -90.00.
  const std::vector<Case> cases{
      {setup(0.001, 0.002, std::nullopt, std::nullopt), ",1.00,2.00,N/A,N/A,N/A"},
      {setup(0.001, std::nullopt, -0.01, 0.0), ",N/A,N/A,-10.00,0.00,N/A"},
      {setup(0.0, 0.0, -0.01, 0.0), ",0.00,0.00,-10.00,0.00,180.00"},
      {setup(0.0, 0.0, 0.01, 0.0), ",0.00,0.00,10.00,0.00,0.00"},
      {setup(0.0, 0.0, 0.0, 0.01), ",0.00,0.00,0.00,10.00,90.00"},
      {setup(0.0, 0.0, 0.0, -0.01), ",0.00,0.00,0.00,-10.00,270.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(measurement_csv(kHeader, c.skew, {})).at(3), c.line + kTen);
}

TEST(MeasurementCsv, OneLinePerMeasurementKind) {
  const double pi = std::acos(-1.0);
  std::vector<RecordedMeasurement> list;
  list.emplace_back(recorded::Point{id("Point"), {0.0125, -0.25}});
  list.emplace_back(recorded::Line{id("L1"), {0, 0}, {0, 0.01}, 0.01, pi / 2});
  // The row has no room for the middle point: X2 and Y2 hold the last one, and (5, 1) shows only
  // through the deviation of 1.00.
  list.emplace_back(
      recorded::LineStraightness{id("S1"), {{0, 0}, {0.005, 0.001}, {0.01, 0}}, 0.01, 0.0, 0.001});
  list.emplace_back(recorded::ArcLength{id("A1"), {0.01, 0}, {0, 0.01}, {-0.01, 0}, {0, 0}, 0.01, pi, 0.01 * pi});
  const auto lines = lines_of(measurement_csv(kHeader, SkewSetup{}, list));
  // Five header lines plus four records. The check is fatal because the indexing below would
  // otherwise read past the end.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5], "Point,Point,12.50,-250.00" + std::string(12, ','));
  EXPECT_EQ(lines[6], "Line,L1,0.00,0.00,0.00,10.00,,,10.00,90.00,,,,,,");
  EXPECT_EQ(lines[7], "Line Straightness,S1,0.00,0.00,10.00,0.00,,,10.00,0.00,1.00,,,,,");
  EXPECT_EQ(lines[8], "Arc Length,A1,10.00,0.00,0.00,10.00,-10.00,0.00,,,,0.00,0.00,10.00,180.00,31.42");
}

TEST(MeasurementCsv, ValuesThatAreNotFiniteAndRounding) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(format_csv_number(std::nan("")), "NaN");
  EXPECT_EQ(format_csv_number(kInf), "inf");
  EXPECT_EQ(format_csv_number(-kInf), "-inf");
  EXPECT_EQ(format_csv_number(12.5), "12.50");
  EXPECT_EQ(format_csv_number(1234567.891), "1234567.89");
  // The double nearest to 0.005 lies slightly above it, so two decimals round up to 0.01.
  EXPECT_EQ(format_csv_number(0.005), "0.01");

  const double nan = std::nan("");
  std::vector<RecordedMeasurement> list;
  // Sends the special values through a whole row: scaling to millimetres or degrees must leave NaN
  // and both infinities recognisable.
  list.emplace_back(recorded::ArcLength{id("flat"), {0, 0}, {0.01, 0}, {0.02, 0}, {nan, nan}, kInf, nan, -kInf});
  EXPECT_EQ(lines_of(measurement_csv(kHeader, SkewSetup{}, list)).at(5),
            "Arc Length,flat,0.00,0.00,10.00,0.00,20.00,0.00,,,,NaN,NaN,inf,NaN,-inf");
}

TEST(MeasurementCsv, AFieldThatWouldBreakItsLineIsQuotedAndEveryOtherIsWrittenAsItIs) {
  struct Case {
    std::string name;
    std::string field;  // as the line holds it
  };
  // A comma, a quote, a line feed or a carriage return puts the field in quotes, and quotes inside
  // it are doubled.
  const std::vector<Case> cases{
      {"bore, left", "\"bore, left\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines,forged,row", "\"two\nlines,forged,row\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      // Nothing else changes, formula-like names and blanks included.
      {"=SUM(A1:A9)", "=SUM(A1:A9)"},
      {"+1", "+1"},
      {"-x", "-x"},
      {"@ref", "@ref"},
      {" spaced \t", " spaced \t"},
      {"Ø 12 °", "Ø 12 °"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::vector<RecordedMeasurement> list;
    list.emplace_back(recorded::Point{id(c.name.c_str()), {0, 0}});
    // The same text serves as operator and as point name, so both places are checked for the same
    // quoting.
    const std::string text = measurement_csv({"d", "t", c.name}, SkewSetup{}, list);
    const std::string operator_line = "d,t," + c.field + ",Free Measurement" + std::string(12, ',') + "\n";
    const std::string point_line = "Point," + c.field + ",0.00,0.00" + std::string(12, ',') + "\n";
    // The newline in front anchors the match to the start of a line, so a match in the middle of
    // another line does not count.
    EXPECT_NE(text.find("\n" + operator_line), std::string::npos) << c.name;
    EXPECT_TRUE(text.ends_with("\n" + point_line)) << c.name;
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "Date,Time,Operator,Part ID,Nominal Length,Nominal Width" + kTen + "\n");
  }
}

}  // namespace
}  // namespace tabulon::model
