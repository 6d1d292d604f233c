#!/usr/bin/env bash
# Installs everything the build, the program and all tests need on a Debian 12 machine.
# Idempotent, and quiet when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsodium-dev libzip-dev libbrotli-dev
  nlohmann-json3-dev libidn2-dev libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  minisign xvfb xauth xdotool imagemagick openbox x11-utils chromium
  openssl iproute2 util-linux zip unzip curl ca-certificates
  dbus-x11 python3 fonts-noto-color-emoji fonts-dejavu-core
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# The machine's own Node.js (20 or later) is used when present; jsdom needs it.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ ! -d node_modules ]] || ! npm ls --silent >/dev/null 2>&1; then
  echo "setup: installing npm packages"
  npm ci --silent --no-audit --no-fund >/dev/null 2>&1 || npm install --silent --no-audit --no-fund >/dev/null
fi
