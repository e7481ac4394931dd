// The gage calibration file as other stations read and write it: the writer's exact bytes and
// number notation, every form the reader accepts, each rejection with its text and position, and
// the conversion to and from the model's corrections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/import_export/gage_calibration_convert.h"
#include "model/import_export/gage_calibration_reader.h"
#include "model/import_export/gage_calibration_writer.h"

namespace tabulon::model {
namespace {

// The baseline that the writer and reader tests share. With a reference of 50 and ranges of 0 and
// 50 the grid is one row of two columns; the first cell is unrecorded, and the second, nominally
// at (0, 50), was read at (0.2, 50.1). The cases listing other accepted forms spell out these same
// values, so a change here must be made there and in kExampleText too.
GageCalibration example() {
  GageCalibration file;
  file.linear_scale_x = 1.0;
  file.linear_scale_y = 1.0;
  file.reference_distance = 50.0;
  file.x_range = 0.0;
  file.y_range = 50.0;
  file.calibration_points = {2, {std::nullopt, PointMM{0.2, 50.1}}, GridOrder::RowMajor};
  return file;
}

// The writer must produce exactly these bytes: two-space indents, whole numbers with ".0", and no
// line break after the last brace. The text is 18 lines long, and the trailing-text test derives
// its expected error line from that count.
constexpr const char* kExampleText =
    "{\n"
    "  \"linear_scale_x\": 1.0,\n"
    "  \"linear_scale_y\": 1.0,\n"
    "  \"reference_distance\": 50.0,\n"
    "  \"x_range\": 0.0,\n"
    "  \"y_range\": 50.0,\n"
    "  \"calibration_points\": {\n"
    "    \"cols\": 2,\n"
    "    \"data\": [\n"
    "      null,\n"
    "      {\n"
    "        \"x\": 0.2,\n"
    "        \"y\": 50.1\n"
    "      }\n"
    "    ],\n"
    "    \"order\": \"RowMajor\"\n"
    "  }\n"
    "}";

// Comparing the whole string also pins the order of the keys, which a comparison of parsed values
// would miss.
TEST(GageCalibrationWriter, WritesTheExampleByteForByte) {
  EXPECT_EQ(serialize_gage_calibration(example()), kExampleText);
}

// An empty list stays on one line instead of being broken between its brackets. The searched text
// runs on to the final brace, so it also checks that a column count of 0 and the other order name
// are written.
TEST(GageCalibrationWriter, WritesAnEmptyGridAsEmptyBrackets) {
  GageCalibration file = example();
  file.calibration_points = {0, {}, GridOrder::ColumnMajor};
  const std::string text = serialize_gage_calibration(file);
  EXPECT_NE(text.find("    \"cols\": 0,\n    \"data\": [],\n    \"order\": \"ColumnMajor\"\n  }\n}"),
            std::string::npos)
      << text;
}

// The pairs straddle the places where the notation changes: 1e-5 is still written out while
// 9.99e-6 takes an exponent, and 9999999999999998 is written out while 1e16 becomes "1e+16", with
// an explicit plus sign. 0.1 + 0.2 needs all 17 digits to read back as the same double. Infinities
// and NaN become null because JSON has no number for them.
TEST(GageCalibrationWriter, NumberNotation) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases{
      {0.0, "0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-5, "0.00001"},
      {-1e-5, "-0.00001"},
      {9.99e-6, "9.99e-6"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-1.25e20, "-1.25e+20"},
      {1e-300, "1e-300"},
      {std::nan(""), "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_calibration_number(value), text) << value;
}

// Equality here is exact, with no tolerance, so a digit lost in either direction fails the test.
TEST(GageCalibrationReader, ReadsWhatTheWriterWrote) {
  auto read = deserialize_gage_calibration(kExampleText);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, example());

  // These values take each side of the notation: 1.5e-7 and -1e16 are written with exponents,
  // -1e-5 without one, and 0.1 + 0.2 with 17 digits. The first cell, null in the example, now
  // holds a point, so both cells are read as points.
  GageCalibration odd = example();
  odd.linear_scale_x = 1.5e-7;
  odd.linear_scale_y = -1e16;
  odd.calibration_points.data[0] = PointMM{0.1 + 0.2, -1e-5};
  auto again = deserialize_gage_calibration(serialize_gage_calibration(odd));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, odd);
}

// Each text must give a record equal to example() in every compared field, so a missing order has
// to come out as RowMajor and 5e1 as 50. Unknown keys are skipped at the top level and inside a
// point, but not inside the grid, where the refusal cases below expect an error.
TEST(GageCalibrationReader, AcceptsTheOtherForms) {
  const GageCalibration expected = example();
  const std::vector<std::pair<const char*, std::string>> cases{
      {"keys in another order, blanks of every kind, trailing line breaks",
       "\r\n\t{\"calibration_points\":{\"order\":\"RowMajor\",\"data\":[null,{\"y\":50.1,\"x\":0.2}],\"cols\":2},"
       "\"y_range\":5e1,\"x_range\":0,\"reference_distance\":50,\"linear_scale_y\":1,\"linear_scale_x\":1.0}\n \n"},
      {"order missing: row-major",
       R"({"linear_scale_x":1,"linear_scale_y":1,"reference_distance":50,"x_range":0,"y_range":50,
           "calibration_points":{"cols":2,"data":[null,{"x":0.2,"y":50.1}]}})"},
      {"unknown top-level and point keys are skipped",
       R"({"version":3,"linear_scale_x":1,"linear_scale_y":1,"reference_distance":50,"x_range":0,"y_range":50,
           "calibration_points":{"cols":2,"data":[null,{"x":0.2,"z":[1,{"a":2}],"y":50.1}]},"note":{"x":1}})"},
      {"lists of the fields in order, points as two numbers",
       R"([1,1,50,0,50,[2,[null,[0.2,50.1]],"RowMajor"]])"},
      {"a grid list without its order", R"([1,1,50,0,50,[2,[null,[0.2,50.1]]]])"},
      {"the order as a map with a null value",
       R"([1,1,50,0,50,{"cols":2,"data":[null,[0.2,50.1]],"order":{"RowMajor":null}}])"},
  };
  for (const auto& [what, text] : cases) {
    auto read = deserialize_gage_calibration(text);
    ASSERT_TRUE(read) << what << ": " << read.error().message;
    EXPECT_EQ(*read, expected) << what;
  }
}

// The 7 in the text is replaced by 0. No cells would fit rows of any length, so the column count
// is normalised and an empty grid has a single form.
TEST(GageCalibrationReader, AnEmptyDataListIsAGridWithoutColumns) {
  auto read = deserialize_gage_calibration(R"([1,1,50,0,50,{"cols":7,"data":[]}])");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->calibration_points.cols, 0u);
  EXPECT_TRUE(read->calibration_points.data.empty());
}

// Messages are compared in full, so any change of wording in the reader shows up here, including
// the backquotes and the expected type names.
TEST(GageCalibrationReader, RefusesWithTheReadersTextAndPosition) {
  // Each error stands where reading stopped: at the last character of `upto`, the first place
  // `upto` occurs in the text (one line, so the column is that character's position from 1).
  struct Case {
    std::string text;
    std::string message;
    std::string upto;
  };
  // The five numbers that come before the grid are valid, so in the cases built on this text the
  // reader gets as far as the grid and the error arises there.
  const std::string head =
      R"({"linear_scale_x":1,"linear_scale_y":1,"reference_distance":50,"x_range":0,"y_range":50,)";
  const auto grid = [&](const std::string& value) { return head + "\"calibration_points\":" + value + "}"; };
  // Errors about one value stand at that value, but those that need the whole grid stand at its
  // closing brace. The keys may come in any order, so three cells against two columns can be
  // judged only once both are known; a missing `data` is likewise noticed only at the brace.
  const std::vector<Case> cases{
      {R"({"linear_scale_x":1,"linear_scale_x":2})", "duplicate field `linear_scale_x`",
       R"(1,"linear_scale_x")"},
      {R"({"linear_scale_x":1})", "missing field `linear_scale_y`", R"(1})"},
      {R"({"linear_scale_x":null})", "invalid type: unit value, expected f64", "null"},
      {R"({"linear_scale_x":"1"})", "invalid type: string \"1\", expected f64", R"("1")"},
      {"[1,1,50,0,50]", "invalid length 5, expected struct GageCalibration with 6 elements", "]"},
      {"[1,1,50,0,50,[1,[]],7]", "trailing characters", "],7"},
      {"true", "invalid type: boolean `true`, expected struct GageCalibration", "true"},
      {grid(R"({"cols":1,"data":[{"x":1,"x":2,"y":3}]})"), "duplicate field `x`", R"("x":1,"x")"},
      {grid(R"({"cols":1,"data":[[1,2,3]]})"), "trailing characters", "[1,2,3"},
      {grid(R"({"cols":1,"data":[[1]]})"), "invalid length 1, expected struct PointMM with 2 elements", "[1]"},
      {grid(R"({"cols":1,"data":[{"x":1}]})"), "missing field `y`", R"({"x":1})"},
      {grid(R"({"cols":1,"data":[{"x":null,"y":1}]})"), "invalid type: unit value, expected f64", "null"},
      {grid(R"({"cols":1,"data":["1,2"]})"), "invalid type: string \"1,2\", expected struct PointMM", R"("1,2")"},
      {grid(R"({"cols":1,"data":[null],"rows":1})"),
       "unknown field `rows`, expected one of `cols`, `data`, `order`", R"("rows")"},
      // A key of any length is quoted by its first bytes and its length.
      {grid(R"({"cols":1,"data":[null],")" + std::string(100000, 'r') + R"(":1})"),
       "unknown field `" + std::string(64, 'r') + "\u2026[100000 bytes]`, expected one of `cols`, `data`, `order`",
       "\"" + std::string(100000, 'r') + "\""},
      {grid(R"({"cols":1,"cols":1,"data":[null]})"), "duplicate field `cols`", R"(1,"cols")"},
      {grid(R"({"cols":1})"), "missing field `data`", R"("cols":1})"},
      {grid(R"({"cols":-1,"data":[]})"), "invalid value: integer `-1`, expected usize", "-1"},
      {grid(R"({"cols":1.5,"data":[]})"), "invalid type: floating point `1.5`, expected usize", "1.5"},
      {grid(R"({"cols":1,"data":[null],"order":"Diagonal"})"),
       "unknown variant `Diagonal`, expected `RowMajor` or `ColumnMajor`", R"("Diagonal")"},
      {grid(R"({"cols":2,"data":[null,null,null]})"),
       "grid data holds 3 cells, which is not a whole number of rows of 2 columns", "null]}"},
      {grid(R"({"cols":0,"data":[null]})"), "grid data holds 1 cells but the grid has no columns", "null]}"},
      {grid(R"({"cols":1,"data":{}})"), "invalid type: map, expected a sequence", R"("data":{)"},
      {grid("[1]"), "invalid length 1, expected struct Grid with 2 or 3 elements", "[1]"},
      {grid("7"), "invalid type: integer `7`, expected struct Grid", R"(":7)"},
  };
  for (const Case& c : cases) {
    // The marker must be long enough that its first occurrence is the right one. For the repeated
    // `linear_scale_x`, the key alone would match at the start of the text; with "1," in front it
    // is found at offset 18, and its 18 characters give column 36, the closing quote of the second
    // key.
    const std::size_t found = c.text.find(c.upto);
    // Without this check a mistyped marker would give npos, and adding the length would wrap round
    // to a small, plausible column.
    ASSERT_NE(found, std::string::npos) << c.upto;
    auto read = deserialize_gage_calibration(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
    EXPECT_EQ(read.error().line, 1u) << c.text;
    EXPECT_EQ(read.error().column, found + c.upto.size()) << c.text;
  }
}

TEST(GageCalibrationReader, TrailingTextDeepNestingAndAnEmptyFile) {
  auto trailing = deserialize_gage_calibration(std::string(kExampleText) + "\n\n x");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), (GageReadError{"trailing characters", 20, 2}));
  // 128 nested lists are let through and the 129th bracket is refused, so the depth reached does
  // not grow with the length of the text.
  auto deep = deserialize_gage_calibration(std::string(100000, '['));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), (GageReadError{"recursion limit exceeded", 1, 129}));
  auto empty = deserialize_gage_calibration(" \n");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message,
            "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal");
  EXPECT_EQ(empty.error().line, 2u);
}

TEST(GageCalibrationReader, SyntaxErrorsCarryTheParsersWordingAndPosition) {
  auto read = deserialize_gage_calibration("{\n  \"linear_scale_x\": 1.0,\n  }");
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("syntax error"), std::string::npos) << read.error().message;
  EXPECT_EQ(read.error().message.find("[json.exception"), std::string::npos) << read.error().message;
  EXPECT_EQ(read.error().line, 3u);
  EXPECT_EQ(read.error().column, 3u);
}

// The offset, datum preset and pivot distance are given values other than their defaults on
// purpose: the file has no field for them, so the import must return them as zero or absent rather
// than carry them over.
TEST(GageCalibrationConvert, ExportThenImportGivesTheSameScalesAndCells) {
  LinearAxisConfiguration x;
  x.scale = 1.0001;
  x.offset = 0.25;
  x.datum_preset = 0.01;
  x.angle_gage_pivot_distance = 0.005;
  LinearAxisConfiguration y;
  y.scale = 0.9998;
  // The model works in metres and the file in millimetres. Cell (2, 1) is nominally at 0.254 by
  // 0.127, so the value set below is 0.1 mm off on each axis.
  NonlinearCalibration calibration = nonlinear_grid_new(0.127, 0.3, 0.2);
  calibration.grid.set(0, 0, CalibrationPoint{0.0001, -0.0002});
  calibration.grid.set(2, 1, CalibrationPoint{0.2541, 0.1269});

  auto read = deserialize_gage_calibration(serialize_gage_calibration(gage_calibration_of(x, y, calibration)));
  ASSERT_TRUE(read) << read.error().message;
  auto imported = imported_calibration(*read);
  ASSERT_TRUE(imported);
  // Scales have no unit and are not converted, so they must come back exactly, unlike the cells
  // below.
  EXPECT_EQ(imported->x_axis.scale, 1.0001);
  EXPECT_EQ(imported->y_axis.scale, 0.9998);
  for (const LinearAxisConfiguration* axis : {&imported->x_axis, &imported->y_axis}) {
    EXPECT_EQ(axis->offset, 0.0);
    EXPECT_EQ(axis->datum_preset, 0.0);
    EXPECT_FALSE(axis->angle_gage_pivot_distance);
  }
  const auto& grid = imported->calibration.grid;
  // Both sizes must match before the loops run, because one pair of indices is used to look into
  // both grids.
  ASSERT_EQ(grid.rows(), calibration.grid.rows());
  ASSERT_EQ(grid.cols(), calibration.grid.cols());
  for (std::size_t i = 0; i < grid.rows(); ++i) {
    for (std::size_t j = 0; j < grid.cols(); ++j) {
      const auto& want = *calibration.grid.get(i, j);
      const auto& got = *grid.get(i, j);
      // This has to stop the test on a mismatch: the lines below read the imported cell whenever
      // the original is filled.
      ASSERT_EQ(got.has_value(), want.has_value()) << i << "," << j;
      if (want) {
        // Going to millimetres and back can change the last bits, so the cells get a tolerance far
        // below anything a gage can measure.
        EXPECT_NEAR(got->first, want->first, 1e-15);
        EXPECT_NEAR(got->second, want->second, 1e-15);
      }
    }
  }
}

// The file grid and the new grid differ in shape, so copying elements by position would misplace
// them. Element 0 goes to (0, 0) and element 4 to (4 % 3, 4 / 3) = (1, 1), while element 2 belongs
// to X index 2, which the new grid lacks.
TEST(GageCalibrationConvert, CellsLandAtTheirOwnIndicesWhateverTheFileOrderOrSize) {
  // Reference 10 mm, X range 10 mm, Y range 20 mm: a 2 × 3 grid.
  GageCalibration file;
  file.reference_distance = 10;
  file.x_range = 10;
  file.y_range = 20;
  // A 3 × 2 file grid, column-major: element k is at X k % 3, Y k / 3.
  file.calibration_points = {2,
                             {PointMM{1, 1}, std::nullopt, PointMM{3, 1}, std::nullopt, PointMM{2, 2}, std::nullopt},
                             GridOrder::ColumnMajor};
  auto imported = imported_calibration(file);
  ASSERT_TRUE(imported);
  const auto& grid = imported->calibration.grid;
  ASSERT_EQ(grid.rows(), 2u);
  ASSERT_EQ(grid.cols(), 3u);
  EXPECT_EQ(*grid.get(0, 0), (CalibrationPoint{0.001, 0.001}));
  EXPECT_EQ(*grid.get(1, 1), (CalibrationPoint{0.002, 0.002}));
  // X index 2 lies outside the new grid and is dropped; column 2 is not in the file.
  std::size_t filled = 0;
  // Counting every filled cell shows that the dropped point did not end up somewhere else.
  for (const auto& cell : grid.cells()) filled += cell.has_value() ? 1 : 0;
  EXPECT_EQ(filled, 2u);
}

// No cell is put into the file, so the refusals come from the reference distance and ranges alone.
TEST(GageCalibrationConvert, RefusesASetUpTheGridCommandWouldRefuse) {
  GageCalibration file;
  file.reference_distance = 0.0;
  file.x_range = 10;
  EXPECT_EQ(imported_calibration(file).error(), ImportFault(GridSetupFault::ReferenceDistance));
  // 3000 mm in steps of 0.001 mm is about three million positions along each axis, or some 9e12
  // cells.
  file.reference_distance = 0.001;
  file.x_range = 3000;
  file.y_range = 3000;
  EXPECT_EQ(imported_calibration(file).error(), ImportFault(GridSetupFault::TooManyCells));
  // The Y range is still 3000 here, and the negative X range is what gets reported.
  file.x_range = -1;
  EXPECT_EQ(imported_calibration(file).error(), ImportFault(GridSetupFault::Range));
}

// A scale must have a magnitude from 0.1 to 10, with either sign. A cell may lie up to ten grid
// sizes outside the grid: here X from -200 to 220 and Y from -200 to 210.
TEST(GageCalibrationConvert, RefusesScalesAndCellsNoStationCouldHaveRecorded) {
  const ImportFault kScale = CalibrationValueFault::LinearScale;
  const ImportFault kCell = CalibrationValueFault::CalibrationPoint;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A 3 × 2 grid of 10 mm: 20 mm along X, 10 mm along Y; ten grid sizes are 200 mm.
  struct Case {
    double scale_x, scale_y;
    PointMM cell;  // at X index 1, Y index 1
    // Empty when the import must succeed.
    std::optional<ImportFault> fault;
  };
  // The refused rows spoil one value at a time, so the expected fault can only come from that
  // value. NaN compares false with every number, so a check that only asks whether a value is too
  // small or too large would let it through.
  const Case cases[] = {
      {1.0001, 0.9998, {10.2, 9.9}, std::nullopt},
      {-1, 1, {10, 10}, std::nullopt},              // an axis read the other way round
      {0.1, -10, {-199.99, 209.99}, std::nullopt},  // near the ends of both ranges
      {10, 1, {219.99, -199.99}, std::nullopt},
      {0, 1, {10, 10}, kScale},
      {1, -0.09, {10, 10}, kScale},
      {10.01, 1, {10, 10}, kScale},
      {1e308, 1, {10, 10}, kScale},
      {nan, 1, {10, 10}, kScale},
      {1, 1, {-200.01, 10}, kCell},
      {1, 1, {10, 210.01}, kCell},
      {1, 1, {220.01, 10}, kCell},
      {1, 1, {1e308, 10}, kCell},
      {1, 1, {10, -1e308}, kCell},
      {1, 1, {inf, 10}, kCell},
      {1, 1, {10, nan}, kCell},
  };
  for (const Case& c : cases) {
    GageCalibration file;
    file.linear_scale_x = c.scale_x;
    file.linear_scale_y = c.scale_y;
    file.reference_distance = 10;
    file.x_range = 20;
    file.y_range = 10;
    // Element 3 in rows of two is at 3 / 2 = 1 and 3 % 2 = 1, the cell that is looked up after a
    // successful import.
    file.calibration_points = {2, {std::nullopt, std::nullopt, std::nullopt, PointMM{c.cell}}, GridOrder::RowMajor};
    const auto imported = imported_calibration(file);
    if (c.fault) {
      ASSERT_FALSE(imported) << c.scale_x << " " << c.scale_y << " " << c.cell.x << " " << c.cell.y;
      EXPECT_EQ(imported.error(), *c.fault) << c.scale_x << " " << c.scale_y << " " << c.cell.x << " " << c.cell.y;
    } else {
      ASSERT_TRUE(imported) << c.scale_x << " " << c.scale_y << " " << c.cell.x << " " << c.cell.y;
      EXPECT_EQ(imported->x_axis.scale, c.scale_x);
      // The comparison is exact, so the conversion must multiply by 0.001; dividing by 1000 can
      // differ in the last bit.
      EXPECT_EQ(*imported->calibration.grid.get(1, 1), (CalibrationPoint{c.cell.x * 0.001, c.cell.y * 0.001}));
    }
  }
  // A cell that lands outside the new grid is dropped unread, whatever it holds.
  GageCalibration file;
  file.reference_distance = 10;
  // Rows of one column put the point at X index 1. The same 1e308 is refused above when it lands
  // inside the grid, so the range check applies only to cells that are kept.
  file.calibration_points = {1, {std::nullopt, PointMM{1e308, 1e308}}, GridOrder::RowMajor};
  EXPECT_TRUE(imported_calibration(file));
}

}  // namespace
}  // namespace tabulon::model
