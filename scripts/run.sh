#!/usr/bin/env bash
# Builds the program and starts it. The machine-wide data folder must exist before the program
# starts (the program never creates it): it is made here once, as an installer would, unless
# TABULON_DATA_DIR names another folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

data_dir="${TABULON_DATA_DIR:-/var/lib/com.celvora.tabulon}"
if [ ! -d "$data_dir" ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ] && [ -z "${TABULON_DATA_DIR:-}" ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" mkdir -p "$data_dir"
  if [ "$(id -u)" -ne 0 ] && [ -z "${TABULON_DATA_DIR:-}" ]; then "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$data_dir"; fi
fi
exec "$root/build/src/shell/tabulon"
