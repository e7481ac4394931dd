#!/usr/bin/env bash
# Builds and runs every benchmark program in bench/, the start-up measurement and the references
# beside them (the serial line time, tjbench at the encoder's settings, the prescribed start-up
# pauses), and writes one report. Figures only: nothing here passes or fails on a time.
# Usage: scripts/bench-report.sh [build-dir] [report file]   (default artifacts/bench/report.md)
# BENCH_STARTUP_RUNS sets the number of start-up runs (default 3; 0 leaves the start-up out).
# BENCH_PAGE=0 leaves out the main page over a shift of measurements (tests/desktop/measure_main_page.py,
# about 20 minutes, most of them the memory soak whose length BENCH_PAGE_SOAK_S sets, default 600 s;
# with BENCH_PAGE_SOAK_S=60 about 10).
# BENCH_BAD_LINES=0 leaves out the device that sends bad lines (tests/desktop/measure_bad_lines.py,
# about 3 minutes).
# BENCH_BRIDGE_FLOOD=0 leaves out the page that floods the bridge (tests/desktop/measure_bridge_flood.py,
# about 3 minutes).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
report="${2:-$root/artifacts/bench/report.md}"
startup_runs="${BENCH_STARTUP_RUNS:-3}"
page_run="${BENCH_PAGE:-1}"
bad_lines_run="${BENCH_BAD_LINES:-1}"
bridge_flood_run="${BENCH_BRIDGE_FLOOD:-1}"
"$root/scripts/install-deps.sh"  # includes tjbench (libjpeg-turbo-progs) and Xvfb for the start-up
"$root/scripts/build.sh" "$build_dir" -DTABULON_BENCH=ON

raw="$(dirname "$report")/raw"
rm -rf "$raw"
mkdir -p "$raw"
for program in "$build_dir"/bench/bench_*; do
  [ -x "$program" ] || continue
  name="$(basename "$program")"
  echo "== $name"
  # A program that fails leaves its figures out of the report; the others still run.
  "$program" --benchmark_counters_tabular=true --benchmark_out="$raw/$name.json" --benchmark_out_format=json ||
    echo "bench-report: $name failed" >&2
done

startup_json=-
if [ "$startup_runs" -gt 0 ]; then
  echo "== start-up ($startup_runs runs)"
  startup_json="$raw/startup.json"
  GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    python3 "$root/tests/desktop/measure_startup.py" "$build_dir/src/shell/tabulon" "$startup_runs" "$startup_json"
fi

page_json=-
if [ "$page_run" != 0 ]; then
  echo "== main page under a streaming device"
  page_json="$raw/main_page.json"
  # The program's camera server takes the fixed port 9000: one desktop run at a time.
  flock /tmp/tabulon-desktop.lock env GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    python3 "$root/tests/desktop/measure_main_page.py" "$build_dir/src/shell/tabulon" "$page_json" ||
    echo "bench-report: the main page measurement failed" >&2
fi

if [ "$bad_lines_run" != 0 ]; then
  echo "== a device that sends bad lines"
  flock /tmp/tabulon-desktop.lock env GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    python3 "$root/tests/desktop/measure_bad_lines.py" "$build_dir/src/shell/tabulon" "$raw/bad_lines.json" ||
    echo "bench-report: the bad lines measurement failed" >&2
fi

if [ "$bridge_flood_run" != 0 ]; then
  echo "== a page that floods the bridge"
  flock /tmp/tabulon-desktop.lock env GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    python3 "$root/tests/desktop/measure_bridge_flood.py" "$build_dir/src/shell/tabulon" "$raw/bridge_flood.json" ||
    echo "bench-report: the bridge flood measurement failed" >&2
fi

echo "== report"
python3 "$root/scripts/bench_report.py" "$raw" "$startup_json" "$report" "$page_json"
echo "bench-report: written to $report"
