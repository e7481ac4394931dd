#!/usr/bin/env bash
# Runs every test of the pages: builds them (ui/build.sh), then the unit tests (Vitest) and the
# browser tests of the built pages in Debian's Chromium (playwright-core).
# Usage: ui/test.sh [<bindings.ts>]   (as for ui/build.sh)
#   TABULON_UI_BUILT: a folder of pages already built from these sources and bindings (a build
#   tree's ui-dist), tested as it is instead of building the pages again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dist="$here/dist"

if [ -n "${TABULON_UI_BUILT:-}" ]; then
  dist="$(cd "$TABULON_UI_BUILT" && pwd)"
  "$here/install-packages.sh"
  if [ -n "${1:-}" ] && ! cmp -s "$1" "$here/src/bindings/generated.ts"; then cp "$1" "$here/src/bindings/generated.ts"; fi
else
  "$here/build.sh" "$dist" ${1:+"$1"}
fi

if [ ! -x /usr/bin/chromium ]; then
  echo "error: /usr/bin/chromium is missing: run scripts/install-deps.sh" >&2
  exit 1
fi

cd "$here"
export TABULON_UI_DIST="$dist"
export TABULON_ARTIFACTS="${TABULON_ARTIFACTS:-$here/../artifacts/ui}"
npx vitest run
