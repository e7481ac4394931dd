// The dispatcher's own share of a page call: finding the command by name, and reading the
// arguments of a command with several of them (the part each task does before its body).
#include <benchmark/benchmark.h>

#include "commands/argument_check.h"
#include "commands/command_names.h"
#include "commands/command_table.h"

namespace {

using namespace tabulon::commands;

void BM_MatchEveryCommandName(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view name : kCommandNames) benchmark::DoNotOptimize(match_command(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCommandNames.size()));
}
BENCHMARK(BM_MatchEveryCommandName);

void BM_MatchUnknownNameOfTableLength(benchmark::State& state) {
  const std::string name = "set_skew_pointx";  // 15 bytes, like four names of the table
  for (auto _ : state) benchmark::DoNotOptimize(match_command(name));
}
BENCHMARK(BM_MatchUnknownNameOfTableLength);

void BM_DecodeUpdateVectorOverlayArguments(benchmark::State& state) {
  InvokeCall call;
  call.command = "update_vector_overlay";
  call.payload = wire::Json::parse(
      R"({"id":12,"name":"crosshair","vectorSrc":"<svg viewBox=\"0 0 10 10\"><path d=\"M0 5H10\"/></svg>","enabled":true})");
  const std::size_t position = *match_command(call.command);
  for (auto _ : state) benchmark::DoNotOptimize(argument_refusal(position, call));
}
BENCHMARK(BM_DecodeUpdateVectorOverlayArguments);

}  // namespace
