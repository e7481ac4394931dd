// Reads a gage calibration file's text as other stations write it: objects with their keys in any
// order, or lists of the fields in order; blanks between tokens; nothing but blanks after the end.
// A failure names what was wrong and where reading stopped (line and column from 1; column 0
// before the first character of a line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "model/import_export/gage_calibration.h"
#include "model/nonlinear_calibration.h"

namespace tabulon::model {

// The largest gage calibration file an import reads. The export writes a filled cell in at most
// kLongestExportedCellBytes (four lines at their indentation, each of the two numbers at most 24
// characters), so the largest grid any set-up allows (10,000 cells), every cell filled, takes under
// 0.95 MB, and under 1 MB with line ends of two bytes; 4 MiB holds that with room for other spacing.
inline constexpr std::size_t kLongestExportedCellBytes = 94;
inline constexpr std::size_t kMaxGageCalibrationFileBytes = std::size_t{4} << 20;
static_assert(kMaxCalibrationCells * (kLongestExportedCellBytes + 4) + 4096 <= kMaxGageCalibrationFileBytes);

struct GageReadError {
  std::string message;  // "duplicate field `x`", "missing field `cols`", "trailing characters", …
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const GageReadError&, const GageReadError&) = default;
};

// Checks the grammar and the record's shape only; whether the grid's set-up is sound is the
// importer's question. The text is read in one pass that keeps only the record: a grid whose data
// list goes beyond `max_cells` elements (more than any grid set-up allows) is refused at that
// element, "grid data holds more than N cells", and reading stops there.
base::Expected<GageCalibration, GageReadError> deserialize_gage_calibration(
    std::string_view text, std::size_t max_cells = kMaxCalibrationCells);

}  // namespace tabulon::model
