#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy, warnings as errors) over the project's own C++ sources
# in a build tree's compile database, in parallel. Usage: scripts/lint.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
jobs="${LINT_JOBS:-$(nproc)}"
# The project's sources only: not the generated pages table, not third-party code.
files="^$root/(base|wire|device-library|src|tools)/.*\\.cpp\$"
run-clang-tidy-14 -quiet -p "$build_dir" -j "$jobs" "$files"
