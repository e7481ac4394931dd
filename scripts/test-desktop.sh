#!/usr/bin/env bash
# Runs the end-to-end desktop tests: the real program under Xvfb with a D-Bus session of its own.
# Usage: scripts/test-desktop.sh [build-dir] [test-name-filter]
#   TABULON_DESKTOP_SUITES: the test files to run, each as file[:name-filter] (default: every file):
#   the program's own tests, the operator's journeys through the pages, the long stream and the
#   replugged device, its faults (killed mid-write, a flooded bridge).
# The files run side by side, each with its own display, session and (where the machine allows it)
# loopback, so that each has the program's fixed camera port. The WebKit and Xvfb settings of the
# test run live here, never in the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
binary="$build_dir/src/shell/tabulon"
if [ ! -x "$binary" ]; then
  echo "test-desktop: $binary is not built" >&2
  exit 1
fi
mkdir -p "$root/artifacts/desktop"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1

read -r -a suites <<< "${TABULON_DESKTOP_SUITES:-desktop_test.py journeys_test.py journeys_admin_test.py soak_test.py fault_test.py}"
# With a name filter, only the files that have a matching test run, with that filter.
if [ -n "${2:-}" ]; then
  chosen=()
  for suite in "${suites[@]}"; do
    if grep -q "^def test_.*$2" "$root/tests/desktop/${suite%%:*}"; then chosen+=("${suite%%:*}:$2"); fi
  done
  if [ ${#chosen[@]} -eq 0 ]; then
    echo "test-desktop: no test matches $2" >&2
    exit 1
  fi
  suites=("${chosen[@]}")
fi
exec python3 "$root/tests/desktop/run_suites.py" "$binary" "$root/artifacts/desktop" "${suites[@]}"
