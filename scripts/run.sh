#!/usr/bin/env bash
# Builds the program and starts it. The machine-wide data folder must exist before the program
# starts (the program never creates it): it is made here once, as an installer would, unless
# TABULON_DATA_DIR names another folder.
#
# Usage: scripts/run.sh [--demo]
#   --demo  for a machine without the hardware: a simulated device whose axes move and a
#           synthetic camera, with a data folder of their own (build/demo/data) in which the
#           simulated device is the saved device and user management is off.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo=0
if [ "${1:-}" = "--demo" ]; then demo=1; fi
"$root/scripts/install-deps.sh"
# The pages' packages come from the npm registry: fetched before anything is compiled, so that a
# machine without it says so at once.
"$root/ui/install-packages.sh"
# Only what running needs: the program (with its pages) and, for the demo, the device simulator.
TABULON_BUILD_TARGETS="tabulon tabulon-device-sim" "$root/scripts/build.sh" "$root/build"
binary="$root/build/src/shell/tabulon"

if [ "$demo" -eq 1 ]; then
  exec "$root/scripts/run-demo.sh" "$binary"
fi

data_dir="${TABULON_DATA_DIR:-/var/lib/com.celvora.tabulon}"
if [ ! -d "$data_dir" ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ] && [ -z "${TABULON_DATA_DIR:-}" ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" mkdir -p "$data_dir"
  if [ "$(id -u)" -ne 0 ] && [ -z "${TABULON_DATA_DIR:-}" ]; then "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$data_dir"; fi
fi
exec "$binary"
