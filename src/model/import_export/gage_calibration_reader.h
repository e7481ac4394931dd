// Reads a gage calibration file's text as other stations write it: objects with their keys in any
// order, or lists of the fields in order; blanks between tokens; nothing but blanks after the end.
// A failure names what was wrong and where reading stopped (line and column from 1; column 0
// before the first character of a line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/import_export/gage_calibration.h"
#include "wire/expected.h"

namespace tabulon::model {

struct GageReadError {
  std::string message;  // "duplicate field `x`", "missing field `cols`", "trailing characters", …
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const GageReadError&, const GageReadError&) = default;
};

// Checks the grammar and the record's shape only; whether the grid's set-up is sound is the
// importer's question.
wire::Expected<GageCalibration, GageReadError> deserialize_gage_calibration(std::string_view text);

}  // namespace tabulon::model
