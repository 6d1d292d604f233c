#!/usr/bin/env bash
# Sets up the machine, builds the program for the demo and runs it on the bundled demo remote
# application (http://localhost:3000). Without a display it runs under Xvfb, saves a screenshot
# to build-demo/demo.png after the boot, and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORA_BUILD_TESTS=OFF \
  -DTESSORA_FIRST_PAGE="index.html?target=http://localhost:3000/login" >/dev/null
cmake --build "$build" --target tessora
program=$(find "$PWD/$build" -type f -name tessora -perm -u+x | head -n 1)

node demo/server.mjs &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
sleep 1

if [[ -n "${DISPLAY:-}" ]]; then
  "$program"
else
  shot="$PWD/$build/demo.png"
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    openbox >/dev/null 2>&1 &
    "$1" &
    pid=$!
    sleep 15
    import -window root "$2"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  ' demo "$program" "$shot"
  echo "screenshot of the demo: $shot"
fi
