#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz and runs one of them.
# Usage: scripts/fuzz.sh TARGET [SECONDS] [extra libFuzzer arguments…]
#   TARGET   a fuzz/<stem>.cpp stem, with or without the fuzz_ prefix (command_arguments)
#   SECONDS  how long to run (default 30)
# The corpus lives in fuzz-corpus/<stem>/ and grows from run to run; crashes land in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET [SECONDS] [libFuzzer args…]" >&2
  exit 2
fi
stem="${1#fuzz_}"
seconds="${2:-30}"
shift $(( $# >= 2 ? 2 : 1 ))

build_dir="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTABULON_FUZZ=ON -DTABULON_TESTS=OFF -DTABULON_BENCH=OFF >/dev/null
mapfile -t targets < <(ninja -C "$build_dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $root/fuzz" >&2
  exit 1
fi
cmake --build "$build_dir" -j"${JOBS:-4}" --target "${targets[@]}"

binary="$build_dir/fuzz/fuzz_$stem"
if [ ! -x "$binary" ]; then
  echo "no fuzz target fuzz_$stem; built: ${targets[*]}" >&2
  exit 2
fi
corpus="$root/fuzz-corpus/$stem"
mkdir -p "$corpus"
cd "$build_dir"
exec "$binary" "$corpus" -max_total_time="$seconds" -print_final_stats=1 "$@"
