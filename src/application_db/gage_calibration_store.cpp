/*
 * Stores both axes and the planar setup in one transaction, so a failure at any step leaves the
 * earlier calibration whole.
 */
#include "application_db/gage_calibration_store.h"

namespace tabulon::application_db {

DbResult save_gage_calibration(const DbPool& pool, const LinearAxisConfiguration& x_axis,
                               const LinearAxisConfiguration& y_axis, const CalibrationSetupView& setup) {
  // The connection is declared before the transaction and so outlives it: on an early return the
  // rollback runs first, and only then does the connection go back to the pool.
  auto connection = pool->acquire();
  if (!connection) return query_failure(std::move(connection).error());
  auto transaction = Transaction::begin(**connection);
  if (!transaction) return query_failure(std::move(transaction).error());
  // A transaction left without commit rolls back.
  if (auto saved = save_axis_configuration(**connection, kAxisX, x_axis); !saved) return saved;
  if (auto saved = save_axis_configuration(**connection, kAxisY, y_axis); !saved) return saved;
  if (auto saved = write_nonlinear_planar_setup(**connection, setup); !saved) return saved;
  auto committed = transaction->commit();
  if (!committed) return query_failure(std::move(committed).error());
  return {};
}

}  // namespace tabulon::application_db
