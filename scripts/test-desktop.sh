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
status=0
# Each file in a display and a D-Bus session of its own; with a filter, only files that have a match.
run() {
  if [ -n "${2:-}" ] && ! grep -q "^def test_[a-z0-9_]*$2" "$root/tests/desktop/$1"; then return; fi
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    dbus-run-session -- python3 "$root/tests/desktop/$1" "$binary" "$root/artifacts/desktop" ${2:+"$2"} || status=1
}
run desktop_test.py "${2:-}"
run journeys_admin_test.py "${2:-}"
exit $status
