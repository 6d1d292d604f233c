#!/usr/bin/env bash
# Sets up what the demo needs, builds the program with its first page pointed at the bundled
# demo remote application (http://localhost:3000) and runs both. The program runs on a
# throw-away profile (its own home folder, removed at the end) unless TESSORA_DEMO_HOME names a
# folder to keep it in. The demo server prints each beacon as it arrives. With a display the
# window stays until it is closed; without one the program runs under Xvfb, a screenshot is
# saved to build-demo/demo.png once the sign-in page is shown, and the demo stops.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
took() { echo "demo: $1 after $((SECONDS - started)) s"; }

bash scripts/setup.sh demo
build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORA_BUILD_TESTS=OFF \
  -DTESSORA_FIRST_PAGE="index.html?target=http://localhost:3000/login" >/dev/null
cmake --build "$build" --target tessora
program=$(find "$PWD/$build" -type f -name tessora -perm -u+x | head -n 1)

if [[ -n "${TESSORA_DEMO_HOME:-}" ]]; then
  profile=$TESSORA_DEMO_HOME
  mkdir -p "$profile"
else
  profile=$(mktemp -d /tmp/tessora-demo-XXXXXX)
fi
log=$(mktemp /tmp/tessora-demo-server-XXXXXX.log)
server=
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null
  rm -f "$log"
  [[ -z "${TESSORA_DEMO_HOME:-}" ]] && rm -rf "$profile"
  return 0
}
trap cleanup EXIT

node demo/server.mjs > >(tee "$log") 2>&1 &
server=$!
until grep -q '^demo remote application on' "$log"; do
  kill -0 "$server" 2>/dev/null || { echo "demo: the demo server did not start" >&2; exit 1; }
  sleep 0.1
done

# The program's data, caches and lock live in the profile, not in the person's own folders.
run_env=(env HOME="$profile" XDG_DATA_HOME="$profile/.local/share" XDG_CONFIG_HOME="$profile/.config"
  XDG_CACHE_HOME="$profile/.cache" XDG_RUNTIME_DIR="$profile/runtime")
mkdir -p -m 0700 "$profile/runtime"

if [[ -n "${DISPLAY:-}" ]]; then
  took "starting the program"
  "${run_env[@]}" "$program"
  took "the program ended"
else
  shot="$PWD/$build/demo.png"
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    log=$1 shot=$2
    shift 2
    openbox >/dev/null 2>&1 &
    "$@" &
    pid=$!
    for _ in $(seq 1800); do
      grep -q "^shown: Sign in" "$log" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    status=0
    if grep -q "^shown: Sign in" "$log"; then
      import -window root "$shot"
    else
      echo "demo: the sign-in page was not shown" >&2
      status=1
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit $status
  ' demo "$log" "$shot" "${run_env[@]}" "$program"
  echo "screenshot of the demo: $shot"
  took "done"
fi
