#!/usr/bin/env bash
# Measures the start-up under Xvfb, step by step (splash window shown, the splash page's first
# message, each start-up status, main window shown, the main page's first drawn frame and its state
# taken), as the median of N runs with fresh folders, and the totals outside the start-up's
# prescribed pauses.
# Usage: scripts/measure-startup.sh [build-dir] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 "$root/tests/desktop/measure_startup.py" "$build_dir/src/shell/tabulon" "${2:-5}"
