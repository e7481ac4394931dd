// What one device position line costs with every correction on: apply_axis_position with a
// calibration grid and a skew frame, including writing "position-updated" and the whole
// free-measurement list for four listening pages. The argument is the number of recorded
// measurements the list carries, with a line in progress whose second point is the live one, so
// that item 0 changes on every line; BM_FreeMeasurementList measures writing and emitting the list
// alone, the live point moving each time (an unchanged list is handed out again, not written).
// BM_PositionToPage adds what the shell does with the lists before they cross: each page's newest
// payloads carried as their change to the last one (RepeatedPayloads), one batch every six lines,
// as the pages take 34 batches a second of a device's 200 lines. A line should cost the same at
// 10,000 records as at none.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "four_pages.h"
#include "messages/events.h"
#include "model/measurement_state_machine.h"
#include "model/model_events.h"
#include "model/position_pipeline.h"
#include "model/skew/skew_transform.h"
#include "shell/bridge/repeated_payloads.h"

namespace {

using namespace tabulon;

using bench::four_pages;

// The page's default grid (127 mm over 3048 × 2032 mm) fully recorded with a slight distortion, a
// skew frame, a line in progress and `recorded` finished lines and arcs.
model::Model corrected_model(std::size_t recorded) {
  model::Model m;
  m.nonlinear_correction_enabled = true;
  m.skew_correction_enabled = true;
  m.nonlinear_calibration = model::nonlinear_grid_new(0.127, 3.048, 2.032);
  auto& grid = m.nonlinear_calibration->grid;
  for (std::size_t i = 0; i < grid.rows(); ++i) {
    for (std::size_t j = 0; j < grid.cols(); ++j) {
      grid.set(i, j, model::CalibrationPoint{i * 0.127 * 1.001 + j * 1e-5, j * 0.127 * 0.999});
    }
  }
  model::capture_skew_coordinates(m.skew_setup, model::SkewTarget::Origin, true, true, {0.010, 0.020});
  model::capture_skew_coordinates(m.skew_setup, model::SkewTarget::Point, true, true, {0.900, 0.030});
  for (std::size_t k = 0; k < recorded; ++k) {
    const bool arc = k % 2 == 1;
    model::start_measurement(m, arc ? model::MeasurementKind::ArcLength : model::MeasurementKind::Line,
                             model::generate_uuid_v7());
    const double x = 0.001 * static_cast<double>(k);
    model::capture_point(m, {x, 0.0}, false);
    model::capture_point(m, {x + 0.05, 0.05}, false);
    if (arc) model::capture_point(m, {x + 0.1, 0.0}, false);
  }
  model::start_measurement(m, model::MeasurementKind::Line, model::generate_uuid_v7());
  model::capture_point(m, {0.1, 0.1}, false);
  m.linear_positions = {0.5, 0.4};
  return m;
}

void BM_ApplyAxisPosition(benchmark::State& state) {
  const AppHandle app = four_pages();
  model::Model m = corrected_model(static_cast<std::size_t>(state.range(0)));
  double reading = 0.5;
  std::size_t axis = 0;
  for (auto _ : state) {
    reading = reading > 0.6 ? 0.5 : reading + 1e-6;
    model::apply_axis_position(m, app, axis, reading);
    axis ^= 1;
  }
  benchmark::DoNotOptimize(m.skew_position);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyAxisPosition)->Arg(0)->Arg(10)->Arg(1000)->Arg(10000);

// Four pages whose newest payload of each event waits until the page takes a batch, when it is
// carried as the shell's page window carries it.
class PagesThatTake : public EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    return deliver_shared_to_pages(name, shared_json(std::string(json)));
  }
  base::Expected<void, std::string> deliver_shared_to_pages(std::string_view name, const SharedJson& json) override {
    for (Page& page : pages_) page.waiting[std::string(name)] = json;
    return {};
  }
  void take() {
    for (Page& page : pages_) {
      for (auto& [name, payload] : page.waiting) {
        benchmark::DoNotOptimize(page.repeated.carry(name, payload));
      }
      page.waiting.clear();
    }
  }

 private:
  struct Page {
    std::map<std::string, SharedJson, std::less<>> waiting;
    shell::bridge::RepeatedPayloads repeated;
  };
  std::array<Page, 4> pages_;
};

void BM_PositionToPage(benchmark::State& state) {
  auto pages = std::make_shared<PagesThatTake>();
  AppHandle app;
  app.events = pages;
  model::Model m = corrected_model(static_cast<std::size_t>(state.range(0)));
  constexpr int kLinesPerBatch = 6;
  double reading = 0.5;
  std::size_t axis = 0;
  int line = 0;
  for (auto _ : state) {
    reading = reading > 0.6 ? 0.5 : reading + 1e-6;
    model::apply_axis_position(m, app, axis, reading);
    axis ^= 1;
    if (++line == kLinesPerBatch) {
      pages->take();
      line = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionToPage)->Arg(0)->Arg(1000)->Arg(10000);

void BM_FreeMeasurementList(benchmark::State& state) {
  const AppHandle app = four_pages();
  model::Model m = corrected_model(static_cast<std::size_t>(state.range(0)));
  m.nonlinear_correction_enabled = false;
  double x = 0.5;
  for (auto _ : state) {
    x = x > 0.6 ? 0.5 : x + 1e-6;
    m.linear_positions[0] = x;
    benchmark::DoNotOptimize(model::emit_free_measurement(m, app));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeMeasurementList)->Arg(0)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace
