#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz and runs one of them, or all of them.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS] [extra libFuzzer arguments…]
#   TARGET   a fuzz/<stem>.cpp stem, with or without the fuzz_ prefix (command_arguments), or
#            "all" (the default): every target for SECONDS each, FUZZ_JOBS of them at a time
#            (default 1), each one's output in build-fuzz/<stem>.log, then one summary line each
#   SECONDS  how long to run (default 30)
# The corpus lives in fuzz-corpus/<stem>/ and grows from run to run, from the seeds in
# fuzz/seeds/<stem>/ where there are some; crashes land in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stem="${1:-all}"
stem="${stem#fuzz_}"
seconds="${2:-30}"
shift $(( $# >= 2 ? 2 : $# ))

build_dir="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTABULON_FUZZ=ON -DTABULON_TESTS=OFF -DTABULON_BENCH=OFF >/dev/null
mapfile -t targets < <(ninja -C "$build_dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $root/fuzz" >&2
  exit 1
fi
cmake --build "$build_dir" -j"${JOBS:-4}" --target "${targets[@]}"

# Runs one target in the build folder (where its crash files land) on its own corpus, which starts
# from the target's seeds in fuzz/seeds/<stem>/ when it has some.
run_one() {
  local name="$1"
  shift
  local corpus="$root/fuzz-corpus/$name"
  local seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  mkdir -p "$corpus"
  cd "$build_dir"
  "$build_dir/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -print_final_stats=1 "$@"
}

if [ "$stem" != "all" ]; then
  if [ ! -x "$build_dir/fuzz/fuzz_$stem" ]; then
    echo "no fuzz target fuzz_$stem; built: ${targets[*]}" >&2
    exit 2
  fi
  run_one "$stem" "$@"
  exit $?
fi

export -f run_one
export root build_dir seconds
status=0
printf '%s\n' "${targets[@]#fuzz_}" |
  xargs -P "${FUZZ_JOBS:-1}" -I{} bash -c 'run_one "$1" "${@:2}" > "$build_dir/$1.log" 2>&1' _ {} "$@" || status=1

# One line per target: runs, coverage (edges, features) and whether it crashed.
for target in "${targets[@]#fuzz_}"; do
  log="$build_dir/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  if grep -q -E '^==[0-9]+==ERROR|SUMMARY: (Address|Undefined|libFuzzer)|deadly signal' "$log"; then
    verdict="CRASHED (see $log)"
  else
    verdict="no crash"
  fi
  echo "$target: ${runs:-?} runs, ${coverage:-no coverage line}, $verdict"
done
exit $status
