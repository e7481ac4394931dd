#!/usr/bin/env bash
# Builds the program and runs what exists of it so far.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
echo "The desktop program is not built yet; nothing else to start."
