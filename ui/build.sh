#!/usr/bin/env bash
# Builds the pages into <out-dir>: splashscreen.html and index.html at its root, assets beside them.
# Usage: ui/build.sh <out-dir> [<bindings.ts>]
#   <bindings.ts>: the back end's generated bindings (default: $TABULON_BINDINGS, else
#   build/generated/bindings.ts of the repository); it is copied to src/bindings/generated.ts.
# Installs the pinned npm packages first (ui/install-packages.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <out-dir> [<bindings.ts>]" >&2
  exit 2
fi
mkdir -p "$1"
out="$(cd "$1" && pwd)"
bindings="${2:-${TABULON_BINDINGS:-$here/../build/generated/bindings.ts}}"

# The build empties <out-dir>: never let that be the ui folder or one that holds it.
if [ "$out" = "/" ]; then echo "error: refusing to build into /" >&2; exit 2; fi
case "$here/" in
  "$out"/*) echo "error: $out holds the ui sources; give a separate output folder" >&2; exit 2 ;;
esac

if [ ! -f "$bindings" ]; then
  echo "error: the generated bindings $bindings do not exist." >&2
  echo "Build the back end's bindings_generator target (it writes <build-dir>/generated/bindings.ts) first." >&2
  exit 1
fi

# One build at a time in this folder: two would race on node_modules and the copied bindings.
exec 9>"$here/.build.lock"
flock 9

cd "$here"
"$here/install-packages.sh"

if ! cmp -s "$bindings" src/bindings/generated.ts; then
  cp "$bindings" src/bindings/generated.ts
fi

npm run --silent typecheck
npm run --silent build -- --outDir "$out" --emptyOutDir --logLevel warn
