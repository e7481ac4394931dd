#!/usr/bin/env bash
# Builds and runs every test: the layering check (scripts/check_layers.py), the normal build and the
# address/undefined-behaviour sanitizer build, clang-tidy over the C++ sources, the GoogleTest
# programs of both builds, the desktop tests and the page tests. Prints each phase's duration at the
# end; every phase's output is also kept in artifacts/test-logs/.
#
# After the normal build, the sanitizer build and then its tests run as one chain beside the normal
# build's checks: most of those tests wait on windows, pages and devices rather than compute, so they
# fill the time the compiler leaves, and the chain's own tests (which wait too) start as soon as its
# build is done. Every phase runs at the normal priority: on a machine busy with other work at that
# priority, a phase below it would get next to nothing and the run would take hours (nice 10 beside
# one busy loop a core gets about a tenth of a core). No phase starts more compile jobs or test
# workers than there are cores. The desktop tests are split between the builds: the normal build
# runs the program's own tests and the operator's journeys, the sanitizer build the faults, the
# hostile page messages and the soak.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
logs="$root/artifacts/test-logs"
rm -rf "$logs"
mkdir -p "$logs"
phases="$logs/phases.txt"
: > "$phases"
started=$(date +%s)

# phase <name> <command…>: runs the command, its output both shown and kept in the phase's log, and
# records how long it took and whether it passed.
phase() {
  local name="$1"; shift
  local log="$logs/$(echo "$name" | tr ' ()/' '_').log"
  local from=$(date +%s) result=passed
  echo "== $name"
  "$@" 2>&1 | tee "$log" || result=FAILED
  echo "$name|$(( $(date +%s) - from ))|$result" >> "$phases"
  [ "$result" = passed ]
}

# quiet_phase: as phase, with the output only in the log (for a phase that runs beside another);
# a failed phase's log is shown at the end.
quiet_phase() {
  local name="$1"; shift
  local log="$logs/$(echo "$name" | tr ' ()/' '_').log"
  local from=$(date +%s) result=passed
  "$@" > "$log" 2>&1 || result=FAILED
  echo "$name|$(( $(date +%s) - from ))|$result" >> "$phases"
  [ "$result" = passed ]
}

summary() {
  echo
  echo "== phases (wall-clock seconds; the sanitizer build and its tests ran beside the normal build's checks)"
  local failed=0
  while IFS='|' read -r name seconds result; do
    printf '  %-40s %5s s  %s\n' "$name" "$seconds" "$result"
    [ "$result" = passed ] || failed=1
  done < "$phases"
  printf '  %-40s %5s s\n' "total" "$(( $(date +%s) - started ))"
  return $failed
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
# The system libraries' own leaks (caches kept for the process's life) are suppressed by name there;
# the unit tests get the same file from CTest.
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/system-leaks.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The tests make the displays they need: none of them may show a window on the desktop this was
# started from.
unset DISPLAY WAYLAND_DISPLAY
# What the home folder holds before the run: the run must leave it as it was (checked at the end).
home_before="$logs/home-before.txt"
python3 "$root/scripts/home_check.py" snapshot "$home_before"

# What the rest cannot do without comes first, so that a machine without it fails in seconds.
phase "packages" "$root/scripts/install-deps.sh" || { summary; exit 1; }
phase "page packages" "$root/ui/install-packages.sh" || { summary; exit 1; }
# Reads the sources only, in seconds: an include across the layers is reported before the build.
layers_status=0
phase "layers" python3 "$root/scripts/check_layers.py" "$root" || layers_status=1
# A whole target in one batch: the least compiling in all for a build from scratch, which is what a
# test run on a fresh clone is (a developer's own builds keep smaller batches).
batch=-DTABULON_UNITY_BATCH=0
phase "build" "$root/scripts/build.sh" "$root/build" "$batch" || { summary; exit 1; }

# The tests first: they wait on windows and pages for much of their time, which the sanitizer build
# fills; clang-tidy, which only computes, comes last, when that build is done and its tests wait.
normal_checks() {
  local status=0
  phase "unit tests" ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" || status=1
  TABULON_DESKTOP_SUITES="desktop_test.py journeys_test.py journeys_admin_test.py" \
    phase "desktop tests" "$root/scripts/test-desktop.sh" "$root/build" || status=1
  TABULON_UI_BUILT="$root/build/ui-dist" \
    phase "page tests" "$root/ui/test.sh" "$root/build/generated/bindings.ts" || status=1
  phase "lint" "$root/scripts/lint.sh" "$root/build" || status=1
  return $status
}

# The sanitizer build compiles beside the tests at their priority; the page tests' workers, which
# have a fixed minute to start, are few enough (ui/vitest.config.ts) to start in seconds beside it.
sanitizer_chain() {
  quiet_phase "sanitizer build" "$root/scripts/build.sh" "$root/build-asan" "$batch" \
    -DTABULON_SANITIZE=ON -DTABULON_BENCH=OFF || return 1
  local status=0
  quiet_phase "unit tests (sanitizer)" ctest --test-dir "$root/build-asan" --output-on-failure -j"$(nproc)" || status=1
  TABULON_DESKTOP_SUITES="fault_test.py soak_test.py desktop_test.py:hostile" \
    quiet_phase "desktop tests (sanitizer)" "$root/scripts/test-desktop.sh" "$root/build-asan" || status=1
  return $status
}

status=$layers_status
sanitizer_chain &
sanitizer=$!
normal_checks || status=1
wait "$sanitizer" || status=1
# The chain's output, kept in its logs: the end of each passed phase, the whole of a failed one.
for name in "sanitizer build" "unit tests (sanitizer)" "desktop tests (sanitizer)"; do
  log="$logs/$(echo "$name" | tr ' ()/' '_').log"
  [ -f "$log" ] || continue
  echo "== $name (it ran beside the checks above; its output is in $log)"
  if grep -q "^$name|[0-9]*|passed$" "$phases"; then tail -n 3 "$log"; else cat "$log"; fi
done
phase "home left alone" python3 "$root/scripts/home_check.py" compare "$home_before" || status=1
summary || status=1
exit $status
