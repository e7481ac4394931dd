#!/usr/bin/env bash
# Runs every test of the pages: builds them (ui/build.sh), then the unit tests (Vitest) and the
# browser tests of the built pages in Debian's Chromium (playwright-core).
# Usage: ui/test.sh [<bindings.ts>]   (as for ui/build.sh)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dist="$here/dist"

"$here/build.sh" "$dist" ${1:+"$1"}

if [ ! -x /usr/bin/chromium ]; then
  echo "error: /usr/bin/chromium is missing: run scripts/install-deps.sh" >&2
  exit 1
fi

cd "$here"
export TABULON_UI_DIST="$dist"
export TABULON_ARTIFACTS="${TABULON_ARTIFACTS:-$here/../artifacts/ui}"
npx vitest run
