#!/usr/bin/env bash
# Camera figures side by side in one run: our JPEG encode time per frame against tjbench at the
# same settings (RGB input, 4:4:4, quality 60, 640x480 and 1280x720), then the processor time of
# the capture-and-serve path with 1, 4 and 16 clients. Usage: scripts/bench-camera.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
bench="$build_dir/bench/bench_camera_stream"
[ -x "$bench" ] || { echo "bench-camera: $bench is not built" >&2; exit 1; }
command -v tjbench >/dev/null || { echo "bench-camera: tjbench is missing (package libjpeg-turbo-progs)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The synthetic camera's picture (colour bars and a square) as PPM files for tjbench.
python3 - "$work" <<'PY'
import sys
bars = [(235,235,235),(235,235,16),(16,235,235),(16,235,16),(235,16,235),(235,16,16),(16,16,235),(16,16,16)]
for w, h in ((640, 480), (1280, 720)):
    rows = bytearray()
    top = h // 2 - 16
    for y in range(h):
        for x in range(w):
            c = (255,128,0) if 0 <= x < 32 and top <= y < top + 32 else bars[min(7, x * 8 // w)]
            rows += bytes(c)
    with open(f"{sys.argv[1]}/frame-{w}x{h}.ppm", "wb") as f:
        f.write(f"P6\n{w} {h}\n255\n".encode() + rows)
PY

echo "== tjbench (RGB, 4:4:4, quality 60, compression only)"
for size in 640x480 1280x720; do
  (cd "$work" && tjbench "frame-$size.ppm" 60 -rgb -subsamp 444 -componly -benchtime 3 -warmup 1) |
    awk -v size="$size" '/Compress.*Frame rate/ {printf "tjbench %s: %.3f ms per frame\n", size, 1000 / $(NF - 1)}'
done
echo "== ours"
"$bench" --benchmark_min_time=3 --benchmark_counters_tabular=true
