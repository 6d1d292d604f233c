#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors, and runs every test suite:
# unit tests (also under AddressSanitizer and UndefinedBehaviorSanitizer, and those that do not go
# through GLib under ThreadSanitizer), the C++ files' formatting, page tests (node's test
# runner with jsdom), browser tests (headless Chromium), and the window and end-to-end tests of the
# real program under Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1
# shellcheck source=node-path.sh
. scripts/node-path.sh

jobs=$(nproc)
build=build
asan=build-asan
tsan=build-tsan
# The suites whose code does not go through GLib, which ThreadSanitizer cannot see into: core,
# runtime, commands, updater and http.
tsan_suites="core_tests worker_thread_tests commands_tests updater_tests http_tests hung_lookup_tests"

# The window tests run the node that setup chose, not one an older configure found.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORA_WERROR=ON -DTESSORA_BUILD_BENCH=ON \
  -DNODE="$(command -v node)" >/dev/null \
  && cmake --build "$build" -j "$jobs" || exit 1
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_WERROR=ON -DTESSORA_SANITIZE=ON \
  -DTESSORA_BUILD_SHELL=OFF >/dev/null \
  && cmake --build "$asan" -j "$jobs" || exit 1
# shellcheck disable=SC2086
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_WERROR=ON -DTESSORA_SANITIZE_THREAD=ON \
  -DTESSORA_BUILD_SHELL=OFF >/dev/null \
  && cmake --build "$tsan" -j "$jobs" --target $tsan_suites || exit 1

status=0
# "test: table" for each conformance table that a unit run did not find, for the closing summary;
# read from CTest's log of the run just ended, which the next run in that build folder replaces.
missing_tables=""
note_missing_tables() {
  missing_tables+=$(awk '
    /^[0-9]+\/[0-9]+ Testing: / { test = $3 }
    /conformance table not found: / {
      sub(/.*conformance table not found: /, ""); sub(/ \(set TESSORA_CONFORMANCE_DATA.*/, "")
      print test ": " $0
    }' "$1/Testing/Temporary/LastTest.log" 2>/dev/null)$'\n'
}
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
note_missing_tables "$build"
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
note_missing_tables "$asan"
# Only the suites built there have tests labelled "unit"; any report fails its test. The answers
# nested a million deep test the workers' stacks, not their threads, and take minutes here.
run "unit tests under ThreadSanitizer" \
  env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$tsan" -L unit -E DeeplyNested --output-on-failure -j "$jobs"

# The URL and URL Pattern conformance tables are web-platform-tests data, kept beside the checkout
# rather than in it: a run without them says so last, where it is read.
missing_tables=$(sed '/^$/d' <<<"$missing_tables" | sort -u)
if [[ -n "$missing_tables" ]]; then
  echo
  if [[ "${CI:-}" == true ]]; then
    echo "== conformance tables NOT FOUND: their tests failed (CI=true needs every one)"
  else
    echo "== conformance tables NOT RUN: the URL and URL Pattern conformance tests were skipped"
  fi
  sed 's/^/  /' <<<"$missing_tables"
  echo "To run them, name the folder of the web-platform-tests data files (urltestdata.json and"
  echo "the others above), or lay it at shared/testdata/wpt beside the checkout:"
  echo "  TESSORA_CONFORMANCE_DATA=/path/to/wpt bash scripts/test.sh"
fi
exit $status
