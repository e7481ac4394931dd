/*
 * Saves and loads the calibration grid, converting between metres in memory and millimetres in the
 * tables. Both kinds of save turn the grid view into rows through rows_of and write the setup row
 * first. The full save then deletes all cells and inserts the filled ones, while the differing
 * save merges the wanted rows with the stored ones and touches only what changed. The pool
 * versions wrap this in in_transaction; write_nonlinear_planar_setup leaves the transaction to its
 * caller.
 */
#include "application_db/nonlinear_calibration_store.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "wire/json_writer.h"

namespace tabulon::application_db {
namespace {

// The key is fixed at 1, so a save replaces the one setup row instead of adding another.
constexpr std::string_view kSaveSetup =
    "insert or replace into nonlinear_planer_setup (key, reference_distance, measuring_range_x, measuring_range_y)\n"
    "            values (1, ?, ?, ?)";
constexpr std::string_view kDeleteCells = "delete from nonlinear_planer_calibration";
constexpr std::string_view kSaveCell =
    "insert or replace into nonlinear_planer_calibration (x_index, y_index, x_calibration_point, "
    "y_calibration_point)\n"
    "            values (?, ?, ?, ?)";
// The ordering is required by write_differing_rows, which walks these rows in step with the wanted
// ones.
constexpr std::string_view kStoredCells =
    "select x_index, y_index, x_calibration_point, y_calibration_point from nonlinear_planer_calibration\n"
    "            order by x_index, y_index";
constexpr std::string_view kDeleteCell = "delete from nonlinear_planer_calibration where x_index = ? and y_index = ?";

constexpr auto kToMm = wire::kMetresToMillimetres;
constexpr auto kToM = wire::kMillimetresToMetres;

bool fits_i64(std::size_t index) {
  return index <= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
}

// One row of nonlinear_planer_calibration, lengths in millimetres.
struct CellRow {
  std::int64_t first = 0;
  std::int64_t second = 0;
  double x_mm = 0.0;
  double y_mm = 0.0;

  // Compares the first index, then the second, which matches the order of kStoredCells. The tuple
  // holds references into the row, so it must not outlive it.
  auto key() const { return std::tie(first, second); }
};

// The rows the whole-grid rewrite writes for `setup`, in the order it writes them.
std::vector<CellRow> rows_of(const CalibrationSetupView& setup) {
  std::vector<CellRow> rows;
  rows.reserve(setup.cells.size());
  // The length of the index that varies fastest in `cells`: y for row-major storage, x for
  // column-major. It is the divisor below, so zero has to be ruled out first.
  const std::size_t minor = setup.order == StorageOrder::RowMajor ? setup.count_y : setup.count_x;
  if (minor == 0) return rows;  // a grid without positions has no cells
  for (std::size_t p = 0; p < setup.cells.size(); ++p) {
    const CalibrationCell& cell = setup.cells[p];
    // An empty cell produces no row, so a gap in the grid is stored as a missing key.
    if (!cell) continue;
    // Recovers (x, y) from the flat position. With a minor length of 3, position 5 is x = 1, y = 2
    // in row-major order, but x = 2, y = 1 in column-major order.
    const std::size_t first = setup.order == StorageOrder::RowMajor ? p / minor : p % minor;
    const std::size_t second = setup.order == StorageOrder::RowMajor ? p % minor : p / minor;
    // SQLite integers are signed 64-bit, so an index beyond that range has no representation and
    // its cell is skipped.
    if (!fits_i64(first) || !fits_i64(second)) continue;
    rows.push_back({static_cast<std::int64_t>(first), static_cast<std::int64_t>(second), cell->first * kToMm,
                    cell->second * kToMm});
  }
  return rows;
}

DbResult save_row(Connection& connection, const CellRow& row) {
  return execute(connection, kSaveCell, [&](Statement& s) {
    s.bind(1, row.first).bind(2, row.second).bind(3, row.x_mm).bind(4, row.y_mm);
  });
}

DbResult delete_row(Connection& connection, const CellRow& row) {
  return execute(connection, kDeleteCell, [&](Statement& s) { s.bind(1, row.first).bind(2, row.second); });
}

DbResult write_cells(Connection& connection, const CalibrationSetupView& setup) {
  for (const CellRow& row : rows_of(setup)) {
    if (auto saved = save_row(connection, row); !saved) return saved;
  }
  return {};
}

DbResult write_setup_row(Connection& connection, const CalibrationSetupView& setup) {
  return execute(connection, kSaveSetup, [&](Statement& s) {
    s.bind(1, setup.reference_distance * kToMm).bind(2, setup.x_range * kToMm).bind(3, setup.y_range * kToMm);
  });
}

// Brings the stored rows to `wanted` (ordered by key) with one statement per row that differs: a
// row that is not wanted is deleted, a wanted row that is missing or holds other values is written.
DbResult write_differing_rows(Connection& connection, const std::vector<CellRow>& wanted) {
  // All stored rows are read before the first write, so the table is not changed under a running
  // select.
  std::vector<CellRow> stored;
  stored.reserve(wanted.size());
  auto read = run_statement(connection, kStoredCells, kNoParameters, [&](RowReader& row) {
    stored.push_back({row.i64(0), row.i64(1), row.f64(2), row.f64(3)});
    return true;
  });
  if (!read) return read;
  auto old_row = stored.begin();
  // A merge of two sorted lists. With (0,0), (0,1), (1,0) stored and a changed (0,0), an equal
  // (1,0) and a new (1,1) wanted, it writes (0,0), deletes (0,1), skips (1,0) and writes (1,1).
  for (const CellRow& row : wanted) {
    for (; old_row != stored.end() && old_row->key() < row.key(); ++old_row) {
      if (auto deleted = delete_row(connection, *old_row); !deleted) return deleted;
    }
    // Exact comparison of doubles works here because SQLite keeps a REAL as an 8-byte double, so
    // an unchanged cell converted by the same multiplication gives the same value.
    const bool same = old_row != stored.end() && old_row->key() == row.key() && old_row->x_mm == row.x_mm &&
                      old_row->y_mm == row.y_mm;
    // A matched row is consumed whether or not its values differ; otherwise the next round would
    // see it as unwanted and delete it.
    if (old_row != stored.end() && old_row->key() == row.key()) ++old_row;
    if (same) continue;
    if (auto saved = save_row(connection, row); !saved) return saved;
  }
  // What remains lies after the last wanted key. When nothing is wanted, this loop empties the
  // table.
  for (; old_row != stored.end(); ++old_row) {
    if (auto deleted = delete_row(connection, *old_row); !deleted) return deleted;
  }
  return {};
}

// Runs `write` on one connection of `pool` inside one transaction.
template <class Write>
DbResult in_transaction(const DbPool& pool, Write&& write) {
  auto connection = pool->acquire();
  if (!connection) return query_failure(std::move(connection).error());
  // Declared after the connection and therefore destroyed before it, so the transaction has ended
  // by the time the connection is given up.
  auto transaction = Transaction::begin(**connection);
  if (!transaction) return query_failure(std::move(transaction).error());
  if (auto written = write(**connection); !written) return written;
  auto committed = transaction->commit();
  if (!committed) return query_failure(std::move(committed).error());
  return {};
}

}  // namespace

DbResult write_nonlinear_planar_setup(Connection& connection, const CalibrationSetupView& setup) {
  if (auto saved = write_setup_row(connection, setup); !saved) return saved;
  // Without this, cells that were filled earlier but are empty in `setup` would survive, as
  // write_cells only writes filled ones.
  if (auto deleted = execute(connection, kDeleteCells, kNoParameters); !deleted) return deleted;
  return write_cells(connection, setup);
}

DbResult save_nonlinear_planar_setup(const DbPool& pool, const CalibrationSetupView& setup) {
  return in_transaction(pool, [&](Connection& connection) { return write_nonlinear_planar_setup(connection, setup); });
}

DbResult save_nonlinear_planar_changes(const DbPool& pool, const CalibrationSetupView& setup) {
  std::vector<CellRow> wanted = rows_of(setup);
  // Column-major grids yield rows with y as the outer index, which the merge cannot use. Sorting
  // happens before a connection is taken, which keeps the transaction short.
  std::sort(wanted.begin(), wanted.end(), [](const CellRow& a, const CellRow& b) { return a.key() < b.key(); });
  return in_transaction(pool, [&](Connection& connection) -> DbResult {
    if (auto saved = write_setup_row(connection, setup); !saved) return saved;
    return write_differing_rows(connection, wanted);
  });
}

base::Expected<std::optional<StoredNonlinearCalibration>, ApplicationDbError> read_nonlinear_calibration(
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
  if (!setup) return base::unexpected(std::move(setup).error());
  if (!stored) return stored;

  // The columns are read by position, so this relies on the table declaring x_index, y_index,
  // x_calibration_point and y_calibration_point in that order.
  auto cells = run_statement(pool, "select * from nonlinear_planer_calibration", kNoParameters, [&](RowReader& row) {
    StoredCalibrationCell cell;
    cell.x_index = row.i64(0);
    cell.y_index = row.i64(1);
    cell.x = row.f64(2) * kToM;
    cell.y = row.f64(3) * kToM;
    stored->cells.push_back(cell);
    return true;
  });
  if (!cells) return base::unexpected(std::move(cells).error());
  return stored;
}

}  // namespace tabulon::application_db
