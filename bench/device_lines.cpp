// Line processing of each device kind: lines per second through process_device_line, and what one
// poll costs when nothing arrived (the pacing path on a memory link; the read's 10 ms silence on a
// real pseudo-terminal).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "orvek/devices/line_processing.h"
#include "orvek/devices/memory_link.h"
#include "orvek/devices/serial_port.h"

namespace {

using namespace orvek::devices;

constexpr int kLinesPerRead = 32;

template <class Connection>
DeviceConnection on_memory(MemoryLink*& link) {
  Connection c;
  auto memory = std::make_unique<MemoryLink>();
  link = memory.get();
  c.port = std::move(memory);
  if constexpr (std::is_same_v<Connection, LunetV3Connection>) {
    c.output_mode = OutputMode{4};
    c.delimiter_char = ',';
  } else {
    c.delimiter = Delimiter::Comma;
    c.output_mode = OutputMode{3};
  }
  return DeviceConnection(std::move(c));
}

template <class Connection>
void lines(benchmark::State& state, const char* line) {
  MemoryLink* link = nullptr;
  DeviceConnection connection = on_memory<Connection>(link);
  std::string read;
  for (int i = 0; i < kLinesPerRead; ++i) read += line;
  std::size_t positions = 0;
  for (auto _ : state) {
    link->push_read(read);
    for (const LineResult& r : process_device_line(connection)) positions += r && position_of(*r) ? 1 : 0;
  }
  if (positions != static_cast<std::size_t>(state.iterations()) * kLinesPerRead) state.SkipWithError("a line was not a position");
  state.SetItemsProcessed(state.iterations() * kLinesPerRead);
  // For the report: the same line's time on the serial line (scripts/bench-report.sh).
  state.counters["line_bytes"] = static_cast<double>(std::string_view(line).size());
}

void VornixV3Positions(benchmark::State& state) { lines<VornixV3Connection>(state, "-12.3456,MM,2\r\n"); }
void LunetV4Positions(benchmark::State& state) { lines<LunetV4Connection>(state, "-12.3456,MM,2\r\n"); }
void LunetV3Positions(benchmark::State& state) { lines<LunetV3Connection>(state, "-12.3456,MM,2\r"); }
// The longest way through: every reply parser tried, then reported as unrecognised.
void LunetV4UnrecognizedLines(benchmark::State& state) {
  MemoryLink* link = nullptr;
  DeviceConnection connection = on_memory<LunetV4Connection>(link);
  std::string read;
  constexpr std::string_view kLine = "Axis 3 says something unexpected\n";
  for (int i = 0; i < kLinesPerRead; ++i) read += kLine;
  for (auto _ : state) {
    link->push_read(read);
    benchmark::DoNotOptimize(process_device_line(connection));
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRead);
  state.counters["line_bytes"] = static_cast<double>(kLine.size());
}

void EmptyPollOnMemoryLink(benchmark::State& state) {
  MemoryLink* link = nullptr;
  DeviceConnection connection = on_memory<LunetV4Connection>(link);
  for (auto _ : state) benchmark::DoNotOptimize(process_device_line(connection));
}

// One poll of a real port with nothing arriving: the read waits out the silence.
void EmptyPollOnPseudoTerminal(benchmark::State& state) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  auto port = SerialPort::open(::ptsname(master), SerialBaudRate::B9600);
  if (!port) {
    state.SkipWithError("cannot open the pseudo-terminal");
    ::close(master);
    return;
  }
  LunetV4Connection c;
  c.port = std::move(*port);
  DeviceConnection connection(std::move(c));
  for (auto _ : state) benchmark::DoNotOptimize(process_device_line(connection));
  connection = Disconnected{};
  ::close(master);
}

}  // namespace

BENCHMARK(VornixV3Positions);
BENCHMARK(LunetV4Positions);
BENCHMARK(LunetV3Positions);
BENCHMARK(LunetV4UnrecognizedLines);
BENCHMARK(EmptyPollOnMemoryLink);
BENCHMARK(EmptyPollOnPseudoTerminal)->UseRealTime()->Unit(benchmark::kMillisecond);
