// The gage calibration file's text: pretty-printed JSON, two blanks per level, line feeds, no line
// break after the closing brace, and the file's own number notation.
#pragma once

#include <string>

#include "model/import_export/gage_calibration.h"

namespace tabulon::model {

// Fewest significant digits that read back as the same double. Zero and magnitudes from 1e-5 up
// to below 1e16 in plain decimals, integral values with ".0" (1.0); others as 1e+16 or 1.5e-7.
// A value that is not finite is "null".
std::string format_calibration_number(double value);

std::string serialize_gage_calibration(const GageCalibration& calibration);

}  // namespace tabulon::model
