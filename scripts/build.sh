#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh [build-dir] [extra cmake args…]
#   TABULON_BUILD_TARGETS: the targets to build, space-separated (default: all of them, the tests
#   and benchmarks included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
targets=()
if [ -n "${TABULON_BUILD_TARGETS:-}" ]; then
  read -r -a names <<< "$TABULON_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
