// An imported gage calibration as one change: both axis rows and the whole calibration grid are
// written in a single transaction, so a failure leaves every stored row as it was.
#pragma once

#include "application_db/axis_configuration_store.h"
#include "application_db/connection_pool.h"
#include "application_db/nonlinear_calibration_store.h"
#include "application_db/run_statement.h"

namespace tabulon::application_db {

DbResult save_gage_calibration(const DbPool& pool, const LinearAxisConfiguration& x_axis,
                               const LinearAxisConfiguration& y_axis, const CalibrationSetupView& setup);

}  // namespace tabulon::application_db
