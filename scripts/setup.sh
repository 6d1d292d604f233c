#!/usr/bin/env bash
# Installs everything the build, the program and all tests need on a Debian 12 machine.
# `setup.sh demo` installs only what the demo needs: the program's build and a virtual display,
# no test tools and no npm packages. Idempotent, and quiet when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program's build and run, and the demo's virtual display and screenshot.
DEMO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev libssl-dev libsodium-dev libzip-dev libbrotli-dev
  nlohmann-json3-dev libicu-dev
  xvfb xauth imagemagick openbox ca-certificates fonts-dejavu-core
)
# Everything the test suites add.
TEST_PACKAGES=(
  git clang-format libidn2-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  minisign xdotool x11-utils chromium
  openssl iproute2 util-linux zip unzip curl
  dbus-x11 python3 fonts-noto-color-emoji
)
if [[ "${1:-}" == demo ]]; then
  APT_PACKAGES=("${DEMO_PACKAGES[@]}")
else
  APT_PACKAGES=("${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
fi

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# The machine's own Node.js (20 or later) is used when present; jsdom needs it.
if [[ "${1:-}" == demo ]]; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
else
  command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[[ "${1:-}" == demo ]] && exit 0

# The locked jsdom runs on Node.js 20 or later; Debian 12's own nodejs package is 18, and the page
# tests would then fail inside jsdom with errors that do not say why.
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if ((node_major < 20)); then
  echo "setup: the page tests need Node.js 20 or later (jsdom 29); found $(node --version) at $(command -v node)." >&2
  echo "setup: Debian 12's own nodejs package is 18: install Node.js 20 or later, put it first on PATH and run setup again." >&2
  exit 1
fi

if [[ ! -d node_modules ]] || ! npm ls --silent >/dev/null 2>&1; then
  echo "setup: installing npm packages"
  npm ci --silent --no-audit --no-fund >/dev/null 2>&1 || npm install --silent --no-audit --no-fund >/dev/null
fi
