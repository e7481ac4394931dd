// What one device position line costs the event layer: "position-updated" and then
// "free-measurement-updated" serialised once each and handed to four listening pages.
// Reported as events per second; the argument is the number of recorded measurements.
// BM_SmallEvent measures the emit path around the payload, on one of the smallest
// ("units-updated"): beside it, BM_SmallEventByHand writes the same payload and hands it to the
// same four pages under its name directly, so the ratio of the two is what finding and checking
// the event's name costs an emit.
#include <benchmark/benchmark.h>

#include <string>

#include "four_pages.h"
#include "messages/events.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/user_records.h"
#include "wire/json_writer.h"

namespace {

using namespace tabulon;
using namespace tabulon::messages;

Point point(double x, double y) { return Point{x, y}; }

FreeMeasurementUpdated measurements(std::size_t recorded) {
  FreeMeasurementUpdated payload;
  payload.free_measurement.measurements.push_back(
      Measurement{Measurement::PointMeasurement{"Point 1", "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", point(12.5, 3.25)}});
  for (std::size_t i = 0; i < recorded; ++i) {
    Line line{point(1.0, 2.0), point(101.25, 2.5), 100.2501, 0.2857};
    payload.free_measurement.measurements.push_back(Measurement{
        Measurement::LineMeasurement{"Line " + std::to_string(i + 1), "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", line}});
  }
  return payload;
}

void BM_PositionLineEvents(benchmark::State& state) {
  const AppHandle app = bench::four_pages();

  PositionUpdated position;
  position.linear_corrected_positions = {0.1234567, -0.0254};
  position.nonlinear_corrected_positions = PositionPair{0.1234512, -0.0253991};
  position.skew_corrected_positions = PositionPair{0.1234498, -0.0254003};
  const FreeMeasurementUpdated free = measurements(static_cast<std::size_t>(state.range(0)));

  for (auto _ : state) {
    benchmark::DoNotOptimize(emit_event(app, position));
    benchmark::DoNotOptimize(emit_event(app, free));
  }
  state.counters["events"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PositionLineEvents)->Arg(0)->Arg(10)->Arg(100);

void BM_SmallEvent(benchmark::State& state) {
  const AppHandle app = bench::four_pages();
  const UnitsUpdated units{Units::Inches3Dp};
  for (auto _ : state) benchmark::DoNotOptimize(emit_event(app, units));
  state.counters["events"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallEvent);

// The reference: the same payload written and handed to the same pages, its name given.
void BM_SmallEventByHand(benchmark::State& state) {
  const AppHandle app = bench::four_pages();
  const UnitsUpdated units{Units::Inches3Dp};
  for (auto _ : state) {
    wire::JsonWriter writer;
    write_json(writer, units);
    benchmark::DoNotOptimize(app.events->deliver_shared_to_pages("units-updated", shared_json(std::move(writer).text())));
  }
  state.counters["events"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallEventByHand);

}  // namespace
