/*
 * Builds the CSV text from lines held as arrays of 16 strings, filled by column number;
 * append_line joins them and quotes where needed. measurement_csv fixes the order: titles and
 * values of the header, titles and values of the skew set-up, then the measurement titles and a
 * line per record. Columns left unfilled stay empty strings, so short lines still carry all 15
 * commas. Metres and radians are converted by mm and degrees just before formatting.
 */
#include "model/import_export/measurement_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <variant>

#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

// The measurement titles use all 16 columns. A change here has to go with those titles and with
// the column numbers in measurement_line.
constexpr std::size_t kFields = 16;
constexpr double kToDegrees = 57.29577951308232;

using Fields = std::array<std::string, kFields>;

// A field holding the separator, a double quote or a line break would break its line: it is
// written in double quotes with its quotes doubled (RFC 4180). Every other field stands as it is.
void append_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_line(std::string& out, const Fields& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ',';
    append_field(out, fields[i]);
  }
  out += '\n';
}

std::string mm(double metres) { return format_csv_number(metres * wire::kMetresToMillimetres); }
std::string degrees(double radians) { return format_csv_number(radians * kToDegrees); }

// Takes two neighbouring columns, X then Y, so column may be at most 14.
void put_point(Fields& fields, std::size_t column, const ModelPoint& point) {
  fields[column] = mm(point.x);
  fields[column + 1] = mm(point.y);
}

Fields skew_line(const SkewSetup& skew) {
  Fields fields;
  // A point counts only with both coordinates set: with X alone, both of its cells read N/A.
  const bool origin = skew.origin_x && skew.origin_y;
  const bool point = skew.point_x && skew.point_y;
  fields[1] = origin ? mm(*skew.origin_x) : "N/A";
  fields[2] = origin ? mm(*skew.origin_y) : "N/A";
  fields[3] = point ? mm(*skew.point_x) : "N/A";
  fields[4] = point ? mm(*skew.point_y) : "N/A";
  fields[5] = "N/A";
  if (origin && point) {
    // atan2 of origin minus point gives the direction from point back to origin; adding pi turns
    // it round and lifts it to 0 up to 2 pi, and fmod folds 2 pi to 0. Origin (0,0) and point
    // (1,0): atan2(0,-1) is pi, the sum 2 pi, the result 0.00 degrees. Coinciding points give
    // 180.00.
    const double angle = std::atan2(*skew.origin_y - *skew.point_y, *skew.origin_x - *skew.point_x) + std::numbers::pi;
    fields[5] = degrees(std::fmod(angle, 2 * std::numbers::pi));
  }
  return fields;
}

Fields measurement_line(const RecordedMeasurement& measurement) {
  Fields fields;
  fields[1] = measurement_id(measurement).name;
  // The column numbers follow the title line in measurement_csv. The last branch takes whatever
  // the tests before it leave, now only ArcLength; a new kind needs its own branch ahead of it.
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, recorded::Point>) {
          fields[0] = "Point";
          put_point(fields, 2, m.point);
        } else if constexpr (std::is_same_v<T, recorded::Line>) {
          fields[0] = "Line";
          put_point(fields, 2, m.p1);
          put_point(fields, 4, m.p2);
          fields[8] = mm(m.length);
          fields[9] = degrees(m.slope);
        } else if constexpr (std::is_same_v<T, recorded::LineStraightness>) {
          fields[0] = "Line Straightness";
          // Only the ends of the line are written; the points between them are not.
          if (!m.points.empty()) {
            put_point(fields, 2, m.points.front());
            put_point(fields, 4, m.points.back());
          }
          fields[8] = mm(m.length);
          fields[9] = degrees(m.slope);
          fields[10] = mm(m.max_deviation);
        } else {
          fields[0] = "Arc Length";
          put_point(fields, 2, m.p1);
          put_point(fields, 4, m.p2);
          put_point(fields, 6, m.p3);
          // Columns 8 to 10 belong to the line kinds and stay empty for an arc.
          put_point(fields, 11, m.center);
          fields[13] = mm(m.radius);
          fields[14] = degrees(m.theta);
          fields[15] = mm(m.arc_length);
        }
      },
      measurement);
  return fields;
}

// Fills columns from the left and leaves the rest empty. The list may hold at most kFields values,
// as i is not checked.
Fields leading(std::initializer_list<std::string_view> values) {
  Fields fields;
  std::size_t i = 0;
  for (std::string_view value : values) fields[i++] = value;
  return fields;
}

}  // namespace

std::string format_csv_number(double value) {
  // to_chars could write a NaN with a sign; testing first gives one spelling.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 512> buffer{};  // the largest double has 309 digits before the point
  // The sign survives rounding: -0.001 becomes -0.00.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  return {buffer.data(), result.ptr};
}

std::string measurement_csv(const CsvHeader& header, const SkewSetup& skew,
                            const std::vector<RecordedMeasurement>& measurements) {
  std::string out;
  append_line(out, leading({"Date", "Time", "Operator", "Part ID", "Nominal Length", "Nominal Width"}));
  // "Free Measurement" lands under "Part ID"; the two nominal columns stay empty.
  append_line(out, leading({header.date, header.time, header.operator_name, "Free Measurement"}));
  append_line(out, leading({"Skew", "Skew X1", "Skew Y1", "Skew X2", "Skew Y2", "Calc Skew °"}));
  append_line(out, skew_line(skew));
  append_line(out, leading({"Feature", "Name", "X1", "Y1", "X2", "Y2", "X3", "Y3", "Line Length", "Line Slope",
                            "Line Straightness Max Deviation", "Arc Length Center X", "Arc Length Center Y",
                            "Arc Length Radius", "Arc Length Theta", "Arc Length"}));
  for (const RecordedMeasurement& measurement : measurements) append_line(out, measurement_line(measurement));
  return out;
}

}  // namespace tabulon::model
