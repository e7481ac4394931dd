// Creating and migrating a fresh application database, as the first start does.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "application_db/open_application_db.h"

namespace {

using namespace tabulon;

void BM_OpenFreshDatabase(benchmark::State& state) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/tabulon-bench-XXXXXX";
  // mkdtemp overwrites the six X's in place, so from here the string holds the real folder's name.
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    // A new name each pass, persistence-0.db and then persistence-1.db; a repeated one would open
    // a database that already exists.
    const auto file = std::filesystem::path(folder) / ("persistence-" + std::to_string(run++) + ".db");
    auto pool = application_db::open_application_db(file);
    if (!pool) {
      state.SkipWithError(pool.error().debug_text().c_str());
      break;
    }
  }
  // Outside the timed loop, and also reached when a failed open breaks out of it.
  std::filesystem::remove_all(folder);
}
// Wall time, because waiting for the disk uses no processor time.
BENCHMARK(BM_OpenFreshDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
