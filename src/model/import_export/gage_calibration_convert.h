// Between the model's corrections (metres) and the gage calibration file's record (millimetres).
#pragma once

#include <variant>

#include "base/expected.h"
#include "model/import_export/gage_calibration.h"
#include "model/nonlinear_calibration.h"
#include "orvek/corrections/linear.h"

namespace tabulon::model {

using orvek::corrections::linear::LinearAxisConfiguration;

// The two scales and the whole grid as it is, in its own storage order, coordinates × 1000.
GageCalibration gage_calibration_of(const LinearAxisConfiguration& x_axis, const LinearAxisConfiguration& y_axis,
                                    const NonlinearCalibration& calibration);

// What an import puts in place of the model's corrections.
struct ImportedCalibration {
  LinearAxisConfiguration x_axis;  // the file's scale; no offset, datum preset or pivot distance
  LinearAxisConfiguration y_axis;
  NonlinearCalibration calibration;
};

// Why a file's values are refused, beside its grid set-up: a linear scale that no axis may be
// given (model/linear_scale.h), or a cell kept in the new grid that is no reading of it
// (is_plausible_calibration_point).
enum class CalibrationValueFault { LinearScale, CalibrationPoint };
using ImportFault = std::variant<GridSetupFault, CalibrationValueFault>;

// The two scales, checked; a new grid from the file's set-up, checked as a set-up command checks
// one; then each of the file's cells at its own indices, checked once it lands in the new grid.
// Cells outside the new grid are dropped unread.
base::Expected<ImportedCalibration, ImportFault> imported_calibration(const GageCalibration& file);

}  // namespace tabulon::model
