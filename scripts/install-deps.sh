#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: packages that are
# already present are not touched, and the package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  nlohmann-json3-dev
  libsqlite3-dev libssl-dev
  libsodium-dev  # password hashing (Argon2id)
  libudev-dev
  libboost1.81-dev
  libturbojpeg0-dev libjpeg-turbo-progs  # camera frames to JPEG; tjbench for the encode benchmark
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev  # the desktop shell and its embedded pages
  xvfb xauth dbus webkit2gtk-driver python3 curl      # the desktop tests (scripts/test-desktop.sh)
  libxtst6  # the desktop tests press keys in the native file dialogs
  chromium  # the pages' browser tests (ui/test.sh)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The pages are built with Node.js 20 and npm, which this machine kind ships; Debian's own
# nodejs is the fall-back where they are missing.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Wait for another package run (a parallel build, the machine's own updates) instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${lock[@]}" update -q
"${sudo_cmd[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
