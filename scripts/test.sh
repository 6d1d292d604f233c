#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors, and runs every test suite:
# unit tests (also under AddressSanitizer and UndefinedBehaviorSanitizer, and those that do not go
# through GLib under ThreadSanitizer), the C++ files' formatting, page tests (node's test
# runner with jsdom), browser tests (headless Chromium), and the window and end-to-end tests of the
# real program under Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

jobs=$(nproc)
build=build
asan=build-asan
tsan=build-tsan
# The suites whose code does not go through GLib, which ThreadSanitizer cannot see into: core,
# runtime, commands, updater and http.
tsan_suites="core_tests worker_thread_tests commands_tests updater_tests http_tests hung_lookup_tests"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORA_WERROR=ON -DTESSORA_BUILD_BENCH=ON >/dev/null \
  && cmake --build "$build" -j "$jobs" || exit 1
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_WERROR=ON -DTESSORA_SANITIZE=ON \
  -DTESSORA_BUILD_SHELL=OFF >/dev/null \
  && cmake --build "$asan" -j "$jobs" || exit 1
# shellcheck disable=SC2086
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_WERROR=ON -DTESSORA_SANITIZE_THREAD=ON \
  -DTESSORA_BUILD_SHELL=OFF >/dev/null \
  && cmake --build "$tsan" -j "$jobs" --target $tsan_suites || exit 1

status=0
run() {
  echo
  echo "== $1"
  shift
  "$@" || status=1
}

export TESSORA_BUILD_DIR="$PWD/$build"
export TESSORA_WEB_DIR="$PWD/$build/web"

page_tests=$(find tests/page -name '*.test.mjs' 2>/dev/null | sort)
browser_tests=$(find tests/browser -name '*.test.mjs' 2>/dev/null | sort)

run "formatting (.clang-format)" bash scripts/check-format.sh
run "unit tests" ctest --test-dir "$build" -L unit --output-on-failure -j "$jobs"
if [[ -n "$page_tests" ]]; then
  # shellcheck disable=SC2086
  run "page tests" node --test $page_tests
fi
if [[ -n "$browser_tests" ]]; then
  # shellcheck disable=SC2086
  run "browser tests" node --test --test-concurrency=2 $browser_tests
fi
if ctest --test-dir "$build" -N -L 'window|e2e' 2>/dev/null | grep -q 'Total Tests: [1-9]'; then
  run "window and end-to-end tests" ctest --test-dir "$build" -L 'window|e2e' --output-on-failure
fi
run "end-to-end roads of the real program" bash scripts/e2e.sh
run "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
  env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" -L unit --output-on-failure -j "$jobs"
# Only the suites built there have tests labelled "unit"; any report fails its test. The answers
# nested a million deep test the workers' stacks, not their threads, and take minutes here.
run "unit tests under ThreadSanitizer" \
  env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$tsan" -L unit -E DeeplyNested --output-on-failure -j "$jobs"
exit $status
