#!/usr/bin/env bash
# Installs the pages' pinned npm packages (npm ci) when node_modules is missing or older than the
# lockfile. They come from the npm registry: without it the first build cannot go on, so this says
# so at once instead of after the C++ build. Usage: ui/install-packages.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
if [ -f node_modules/.package-lock.json ] && [ ! package-lock.json -nt node_modules/.package-lock.json ]; then
  exit 0
fi
registry="$(npm config get registry)"
if ! timeout 60 npm ping --fetch-retries=0 --fetch-timeout=20000 >/dev/null 2>&1; then
  echo "error: the npm registry ($registry) cannot be reached, and the pages' packages are not installed yet." >&2
  echo "The first build needs it once, to fetch the packages pinned in ui/package-lock.json into ui/node_modules." >&2
  exit 1
fi
npm ci --no-audit --no-fund
