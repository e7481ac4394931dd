#include "application_db/nonlinear_calibration_store.h"

#include <limits>

#include "wire/json_writer.h"

namespace tabulon::application_db {
namespace {

constexpr std::string_view kSaveSetup =
    "insert or replace into nonlinear_planer_setup (key, reference_distance, measuring_range_x, measuring_range_y)\n"
    "            values (1, ?, ?, ?)";
constexpr std::string_view kDeleteCells = "delete from nonlinear_planer_calibration";
constexpr std::string_view kSaveCell =
    "insert or replace into nonlinear_planer_calibration (x_index, y_index, x_calibration_point, "
    "y_calibration_point)\n"
    "            values (?, ?, ?, ?)";

constexpr auto kToMm = wire::kMetresToMillimetres;
constexpr auto kToM = wire::kMillimetresToMetres;

bool fits_i64(std::size_t index) {
  return index <= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
}

DbResult write_cells(Connection& connection, const CalibrationSetupView& setup) {
  const std::size_t minor = setup.order == StorageOrder::RowMajor ? setup.count_y : setup.count_x;
  if (minor == 0) return {};  // a grid without positions has no cells
  for (std::size_t p = 0; p < setup.cells.size(); ++p) {
    const CalibrationCell& cell = setup.cells[p];
    if (!cell) continue;
    const std::size_t first = setup.order == StorageOrder::RowMajor ? p / minor : p % minor;
    const std::size_t second = setup.order == StorageOrder::RowMajor ? p % minor : p / minor;
    if (!fits_i64(first) || !fits_i64(second)) continue;
    auto saved = execute(connection, kSaveCell, [&](Statement& s) {
      s.bind(1, static_cast<std::int64_t>(first))
          .bind(2, static_cast<std::int64_t>(second))
          .bind(3, cell->first * kToMm)
          .bind(4, cell->second * kToMm);
    });
    if (!saved) return saved;
  }
  return {};
}

}  // namespace

DbResult write_nonlinear_planar_setup(Connection& connection, const CalibrationSetupView& setup) {
  auto saved = execute(connection, kSaveSetup, [&](Statement& s) {
    s.bind(1, setup.reference_distance * kToMm).bind(2, setup.x_range * kToMm).bind(3, setup.y_range * kToMm);
  });
  if (!saved) return saved;
  if (auto deleted = execute(connection, kDeleteCells, kNoParameters); !deleted) return deleted;
  return write_cells(connection, setup);
}

DbResult save_nonlinear_planar_setup(const DbPool& pool, const CalibrationSetupView& setup) {
  auto connection = pool->acquire();
  if (!connection) return query_failure(std::move(connection).error());
  auto transaction = Transaction::begin(**connection);
  if (!transaction) return query_failure(std::move(transaction).error());

  if (auto written = write_nonlinear_planar_setup(**connection, setup); !written) return written;

  auto committed = transaction->commit();
  if (!committed) return query_failure(std::move(committed).error());
  return {};
}

wire::Expected<std::optional<StoredNonlinearCalibration>, ApplicationDbError> read_nonlinear_calibration(
    const DbPool& pool) {
  std::optional<StoredNonlinearCalibration> stored;
  auto setup = run_statement(pool,
                             "select reference_distance, measuring_range_x as x_range, measuring_range_y as y_range\n"
                             "            from nonlinear_planer_setup\n"
                             "            where key = 1",
                             kNoParameters, [&](RowReader& row) {
                               StoredNonlinearCalibration read;
                               read.reference_distance = row.f64(0) * kToM;
                               read.x_range = row.f64(1) * kToM;
                               read.y_range = row.f64(2) * kToM;
                               stored = std::move(read);
                               return false;
                             });
  if (!setup) return wire::unexpected(std::move(setup).error());
  if (!stored) return stored;

  auto cells = run_statement(pool, "select * from nonlinear_planer_calibration", kNoParameters, [&](RowReader& row) {
    StoredCalibrationCell cell;
    cell.x_index = row.i64(0);
    cell.y_index = row.i64(1);
    cell.x = row.f64(2) * kToM;
    cell.y = row.f64(3) * kToM;
    stored->cells.push_back(cell);
    return true;
  });
  if (!cells) return wire::unexpected(std::move(cells).error());
  return stored;
}

}  // namespace tabulon::application_db
