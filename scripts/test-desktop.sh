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
for tests in desktop_test.py soak_test.py; do
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    dbus-run-session -- python3 "$root/tests/desktop/$tests" "$binary" "$root/artifacts/desktop" ${2:+"$2"} || status=1
done
exit "$status"
