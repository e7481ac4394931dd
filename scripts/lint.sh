#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy, warnings as errors) over the project's own C++ sources
# in a build tree's compile database, in parallel. Usage: scripts/lint.sh [build-dir]
#
# Which files are linted depends only on their path inside the repository (scripts/lint_selection.py):
# the own sources, or, in a batched build, the batch files that compile them; the sources a batch
# includes are reported on through the header filter, at the line of the source they are in. Not the
# tests, not the benchmarks and fuzzers, not the generated pages table, not third-party code.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$root/build}" && pwd)"
jobs="${LINT_JOBS:-$(nproc)}"
selection="$root/scripts/lint_selection.py"
header_filter="$(python3 "$selection" header-filter "$root")"
files="$(python3 "$selection" files "$root" "$build_dir")"
mapfile -t patterns <<< "$files"
# clang-tidy looks for its checks beside the file it lints and above: a batch file lies in the build
# tree, which may be anywhere.
cp "$root/.clang-tidy" "$build_dir/.clang-tidy"
# A batch file includes its sources by path, which is what suspicious-include reports.
run-clang-tidy-14 -quiet -p "$build_dir" -j "$jobs" -header-filter="$header_filter" \
  -checks=-bugprone-suspicious-include "${patterns[@]}"
