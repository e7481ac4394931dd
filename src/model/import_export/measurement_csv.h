// The CSV record of the recorded measurements: a header block with date, time and operator, the
// skew set-up, then one line per measurement. Lines of 16 comma-separated fields ending in a line
// feed; lengths in millimetres and angles in degrees with two decimals, whatever the display
// units. Fields are written as they are, unquoted, as the quality records read them, except a
// field holding a comma, a double quote or a line break: it is quoted as RFC 4180 says, so that no
// name can add a field or a line. A name that looks like a spreadsheet formula is left as it is.
#pragma once

#include <string>
#include <vector>

#include "model/measurement_state.h"
#include "model/skew_setup.h"

namespace tabulon::model {

struct CsvHeader {
  std::string date;      // "2024-03-07"
  std::string time;      // "14-05-09"
  std::string operator_name;  // "Unknown User" with nobody logged in
};

// Two decimals with "." whatever the locale; "NaN", "inf" and "-inf" for the values that are not
// finite.
std::string format_csv_number(double value);

std::string measurement_csv(const CsvHeader& header, const SkewSetup& skew,
                            const std::vector<RecordedMeasurement>& measurements);

}  // namespace tabulon::model
