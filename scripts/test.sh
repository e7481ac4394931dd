#!/usr/bin/env bash
# Builds and runs every test: the normal build and the address/undefined-behaviour sanitizer build,
# and lints the C++ sources.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" "$root/build"
"$root/scripts/build.sh" "$root/build-asan" -DTABULON_SANITIZE=ON -DTABULON_BENCH=OFF

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
echo "== lint (clang-tidy over the normal build's compile database)"
"$root/scripts/lint.sh" "$root/build" || status=1
echo "== tests (normal build)"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" || status=1
echo "== tests (sanitizer build)"
ctest --test-dir "$root/build-asan" --output-on-failure -j"$(nproc)" || status=1
echo "== tests (desktop, normal build)"
"$root/scripts/test-desktop.sh" "$root/build" || status=1
echo "== tests (desktop, sanitizer build)"
"$root/scripts/test-desktop.sh" "$root/build-asan" || status=1
echo "== tests (pages)"
"$root/ui/test.sh" "$root/build/generated/bindings.ts" || status=1
exit $status
