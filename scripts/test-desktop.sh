#!/usr/bin/env bash
# Runs the end-to-end desktop tests: the real program under Xvfb with a D-Bus session of its own.
# Usage: scripts/test-desktop.sh [build-dir] [test-name-filter]
# The WebKit and Xvfb settings of the test run live here, never in the program.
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
# The suites: the program's own tests, the operator's journeys through the pages, the long stream
# and the replugged device, then its faults (killed mid-write, a flooded bridge). With a name
# filter, only the files that have a matching test run.
status=0
ran=0
for suite in desktop_test.py journeys_test.py journeys_admin_test.py soak_test.py fault_test.py; do
  if [ -n "${2:-}" ] && ! grep -q "^def test_.*$2" "$root/tests/desktop/$suite"; then continue; fi
  ran=1
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    dbus-run-session -- python3 "$root/tests/desktop/$suite" "$binary" "$root/artifacts/desktop" ${2:+"$2"} || status=1
done
if [ "$ran" = 0 ]; then
  echo "test-desktop: no test matches ${2:-}" >&2
  exit 1
fi
exit $status
