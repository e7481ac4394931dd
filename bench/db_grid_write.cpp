// What one set or unset of a calibration cell costs the operator: the model lock is held for the
// whole command, during which positions and every other command wait. Measured at the largest grid
// the back end takes, every cell filled (the most stored rows to compare), beside the whole-grid
// rewrite that a change cost before.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "application_db/open_application_db.h"
#include "commands/command_context.h"
#include "commands/nonlinear_commands.h"
#include "model/nonlinear_calibration.h"

namespace {

using namespace tabulon;

constexpr double kSpacing = 0.0078125;  // a power of two, so the grid has exactly rows × cols cells

// A database in a folder of its own under TMPDIR (or /tmp), removed at the end.
class BenchDatabase {
 public:
  explicit BenchDatabase(benchmark::State& state) {
    const char* base = std::getenv("TMPDIR");
    folder_ = std::string(base && *base ? base : "/tmp") + "/tabulon-bench-XXXXXX";
    if (!::mkdtemp(folder_.data())) {
      state.SkipWithError("no temporary folder");
      folder_.clear();
      return;
    }
    auto pool = application_db::open_application_db(std::filesystem::path(folder_) / "persistence-1.db");
    if (!pool) {
      state.SkipWithError(pool.error().debug_text().c_str());
      return;
    }
    pool_ = *pool;
  }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;
  ~BenchDatabase() {
    pool_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  const application_db::DbPool& pool() const { return pool_; }

 private:
  std::string folder_;
  application_db::DbPool pool_;
};

model::NonlinearCalibration filled_grid(std::size_t rows, std::size_t cols) {
  model::NonlinearCalibration grid = model::nonlinear_grid_new(kSpacing, kSpacing * static_cast<double>(rows - 1),
                                                               kSpacing * static_cast<double>(cols - 1));
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) {
      grid.grid.set(i, j, model::CalibrationPoint{kSpacing * static_cast<double>(i) + 1e-5,
                                                  kSpacing * static_cast<double>(j) - 1e-5});
    }
  }
  return grid;
}

// The store's whole-grid rewrite alone: what every cell change wrote before.
void BM_RewriteFullGrid(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const auto cols = static_cast<std::size_t>(state.range(1));
  BenchDatabase db(state);
  if (!db.pool()) return;
  const model::NonlinearCalibration grid = filled_grid(rows, cols);
  for (auto _ : state) {
    auto saved = model::save_nonlinear_planar_setup(db.pool(), grid);
    if (!saved) {
      state.SkipWithError(saved.error().debug_text().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows * cols));
}

// Takes every event as the desktop's host does: the payload is copied to go to the page.
class CopyingEventHost : public EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view, std::string_view json) override {
    last_ = std::string(json);
    benchmark::DoNotOptimize(last_.data());
    return {};
  }

 private:
  std::string last_;
};

// The cell commands as the dispatcher runs them: lock the model, run the body (the write and the
// three events), let the lock go. The time is the time the lock was held, the commit's syncs to the
// disk included; the middle cell is set and cleared in turn.
void BM_CellChangeWithTheLockHeld(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const auto cols = static_cast<std::size_t>(state.range(1));
  BenchDatabase db(state);
  if (!db.pool()) return;
  AppHandle app;
  app.events = std::make_shared<CopyingEventHost>();
  commands::ModelState model_state;
  {
    auto m = model_state.lock();
    m->db_pool = db.pool();
    m->nonlinear_calibration = filled_grid(rows, cols);
    m->linear_positions = {0.25, 0.125};
    if (auto saved = model::save_nonlinear_planar_setup(m->db_pool, *m->nonlinear_calibration); !saved) {
      state.SkipWithError(saved.error().debug_text().c_str());
      return;
    }
  }
  const commands::CallingWindow window{"main"};
  const commands::GridIndex x{rows / 2};
  const commands::GridIndex y{cols / 2};
  double longest_ms = 0.0;
  bool set = false;
  for (auto _ : state) {
    set = !set;
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    {
      auto m = model_state.lock();
      commands::CommandContext context{"set_nonlinear_planar_reference_pos", app, window, &*m};
      done = (set ? commands::set_nonlinear_planar_reference_pos(context, x, y)
                  : commands::unset_nonlinear_planar_reference_pos(context, x, y))
                 .has_value();
    }
    const std::chrono::duration<double> held = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(held.count());
    longest_ms = std::max(longest_ms, held.count() * 1e3);
    if (!done) {
      state.SkipWithError("the cell command failed");
      break;
    }
  }
  state.counters["longest_ms"] = longest_ms;
  state.counters["cells"] = static_cast<double>(rows * cols);
  state.counters["largest_accepted_grid"] = rows * cols == model::kMaxCalibrationCells ? 1.0 : 0.0;
}

// 17 × 25 is the grid of the page's default set-up; 100 × 100 the largest the back end takes.
static_assert(model::kMaxCalibrationCells == 100 * 100);
BENCHMARK(BM_RewriteFullGrid)->Args({25, 17})->Args({100, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellChangeWithTheLockHeld)
    ->Args({25, 17})
    ->Args({100, 100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
