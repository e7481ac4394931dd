// Rewriting a whole nonlinear calibration grid, every cell filled, in its one transaction: what
// each set or unset of a single cell costs the operator.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "application_db/open_application_db.h"
#include "model/nonlinear_calibration.h"

namespace {

using namespace tabulon;

void BM_RewriteFullGrid(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const auto cols = static_cast<std::size_t>(state.range(1));
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/tabulon-bench-XXXXXX";
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    auto pool = application_db::open_application_db(std::filesystem::path(folder) / "persistence-1.db");
    if (!pool) {
      state.SkipWithError(pool.error().debug_text().c_str());
      return;
    }
    const double spacing = 0.0078125;  // a power of two, so the grid has exactly rows × cols cells
    model::NonlinearCalibration grid =
        model::nonlinear_grid_new(spacing, spacing * static_cast<double>(rows - 1), spacing * static_cast<double>(cols - 1));
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::size_t j = 0; j < cols; ++j) {
        grid.grid.set(i, j, model::CalibrationPoint{spacing * i + 1e-5, spacing * j - 1e-5});
      }
    }
    for (auto _ : state) {
      auto saved = model::save_nonlinear_planar_setup(*pool, grid);
      if (!saved) {
        state.SkipWithError(saved.error().debug_text().c_str());
        break;
      }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows * cols));
  }
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_RewriteFullGrid)->Args({25, 17})->Args({101, 101})->Unit(benchmark::kMillisecond);

}  // namespace
