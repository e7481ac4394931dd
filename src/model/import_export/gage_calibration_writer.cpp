/*
 * Builds the calibration text by appending to one string: serialize_gage_calibration writes the
 * scalar members, then leaves the nested object to write_grid, which passes its filled cells to
 * write_point. Doubles go through format_calibration_number, while member and indent look after
 * spacing, commas and line feeds, so a caller states only the level and whether an item is the
 * last. Nothing is escaped: a value must arrive as finished JSON, a string with its own quotes.
 */
#include "model/import_export/gage_calibration_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tabulon::model {
namespace {

constexpr double kPlainFrom = 1e-5;
constexpr double kPlainBelow = 1e16;

// Without a precision, to_chars picks the fewest digits that read back as the same double. The
// ranges chosen by the caller keep the text within 24 characters, so 64 suffice and the error code
// is not looked at.
std::string shortest(double value, std::chars_format format) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
  return {buffer.data(), result.ptr};
}

// "1.5e-07" → "1.5e-7": the exponent keeps its sign and loses its leading zeros.
std::string trim_exponent(std::string text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos || e + 2 > text.size()) return text;
  // For 1.5e-07, e is 3 and digits goes from 5 to 6; the bound in the loop keeps the last digit
  // even when it is a zero.
  std::size_t digits = e + 2;  // past the sign
  while (digits + 1 < text.size() && text[digits] == '0') ++digits;
  return text.substr(0, e + 2) + text.substr(digits);
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void member(std::string& out, int level, std::string_view key, std::string_view value, bool last) {
  indent(out, level);
  out += '"';
  out += key;
  out += "\": ";
  out += value;
  out += last ? "\n" : ",\n";
}

void write_point(std::string& out, int level, const PointMM& point, bool last) {
  indent(out, level);
  out += "{\n";
  member(out, level + 1, "x", format_calibration_number(point.x), false);
  member(out, level + 1, "y", format_calibration_number(point.y), true);
  indent(out, level);
  out += last ? "}\n" : "},\n";
}

void write_grid(std::string& out, int level, const CalibrationPoints& grid) {
  member(out, level, "cols", std::to_string(grid.cols), false);
  indent(out, level);
  if (grid.data.empty()) {
    out += "\"data\": [],\n";
  } else {
    out += "\"data\": [\n";
    for (std::size_t k = 0; k < grid.data.size(); ++k) {
      const bool last = k + 1 == grid.data.size();
      // An empty cell is written as null, not left out, so that the cells after it keep their
      // index.
      if (grid.data[k]) {
        write_point(out, level + 1, *grid.data[k], last);
      } else {
        indent(out, level + 1);
        out += last ? "null\n" : "null,\n";
      }
    }
    indent(out, level);
    out += "],\n";
  }
  member(out, level, "order", grid.order == GridOrder::RowMajor ? "\"RowMajor\"" : "\"ColumnMajor\"", true);
}

}  // namespace

std::string format_calibration_number(double value) {
  if (!std::isfinite(value)) return "null";
  const double magnitude = std::fabs(value);
  // Zero lies below kPlainFrom and needs its own test, or it would be written with an exponent.
  if (magnitude == 0.0 || (magnitude >= kPlainFrom && magnitude < kPlainBelow)) {
    std::string text = shortest(value, std::chars_format::fixed);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  return trim_exponent(shortest(value, std::chars_format::scientific));
}

std::string serialize_gage_calibration(const GageCalibration& calibration) {
  std::string out = "{\n";
  member(out, 1, "linear_scale_x", format_calibration_number(calibration.linear_scale_x), false);
  member(out, 1, "linear_scale_y", format_calibration_number(calibration.linear_scale_y), false);
  member(out, 1, "reference_distance", format_calibration_number(calibration.reference_distance), false);
  member(out, 1, "x_range", format_calibration_number(calibration.x_range), false);
  member(out, 1, "y_range", format_calibration_number(calibration.y_range), false);
  // Opened by hand because member would end the line after a complete value; the grid's level 2
  // matches this nesting.
  out += "  \"calibration_points\": {\n";
  write_grid(out, 2, calibration.calibration_points);
  out += "  }\n}";
  return out;
}

}  // namespace tabulon::model
