#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy, warnings as errors) over the project's own C++ sources
# in a build tree's compile database, in parallel. Usage: scripts/lint.sh [build-dir]
#
# A batched build lists each target's batch files in its compile database, not the sources: those
# are linted, so the headers every source shares are parsed and checked once per batch, and the
# findings are reported at the line of the source they are in. Not the tests, not the generated
# pages table, not third-party code.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$root/build}" && pwd)"
jobs="${LINT_JOBS:-$(nproc)}"
own="(base|wire|device-library|src|tools)"
files="^($root/$own/.*\\.cpp|$build_dir/$own/.*/Unity/unity_[0-9]+_cxx\\.cxx)\$"
# clang-tidy looks for its checks beside the file it lints and above: a batch file lies in the build
# tree, which may be anywhere.
cp "$root/.clang-tidy" "$build_dir/.clang-tidy"
# A batch file includes its sources by path, which is what suspicious-include reports.
run-clang-tidy-14 -quiet -p "$build_dir" -j "$jobs" -checks=-bugprone-suspicious-include "$files"
