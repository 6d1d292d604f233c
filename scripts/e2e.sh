#!/usr/bin/env bash
# End-to-end runs of the real program: builds it with the test deployment's values (test hosts, a
# test-only signing key, the recording installer runner), then runs the road tests inside a
# private network and mount namespace where those hosts resolve to loopback and a test CA is
# trusted. Needs root (namespaces) and the packages of scripts/setup.sh. Arguments name road test
# files to run alone.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=node-path.sh
. scripts/node-path.sh

build=${TESSORA_E2E_BUILD:-build-e2e}
work="$PWD/$build/e2e"
mkdir -p "$work/keys"

production=app.tessora.test
legacy=legacy.tessora.test
auth=tessora-auth.test
payment=tessora-pay.test
# The web-font hosts resolve to an address of their own, where nothing listens unless a road puts
# a server there.
font_css=fonts.tessora.test
font_files=font-files.tessora.test
font_address=127.0.0.3

if [[ ! -f "$work/keys/test.pub" ]]; then
  minisign -G -W -f -p "$work/keys/test.pub" -s "$work/keys/test.key" >/dev/null
fi
bash tests/e2e/hermetic/make-test-pki.sh "$work/pki" "$production" "$legacy" \
  "login.$auth" "checkout.$payment" "elsewhere.tessora.test"
# The production host with its first dot made a hyphen: a look-alike that no rule may let through.
cat > "$work/hosts" <<HOSTS
127.0.0.1 localhost $production $legacy login.$auth checkout.$payment elsewhere.tessora.test
127.0.0.1 ${production/./-}
$font_address $font_css $font_files
::1 localhost
HOSTS

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORA_WERROR=ON \
  -DTESSORA_BUILD_TESTS=ON \
  -DTESSORA_PRODUCTION_HOST="$production" -DTESSORA_LEGACY_HOST="$legacy" \
  -DTESSORA_AUTH_DOMAIN="$auth" -DTESSORA_PAYMENT_DOMAIN="$payment" \
  -DTESSORA_FONT_CSS_HOST="$font_css" -DTESSORA_FONT_FILE_HOST="$font_files" \
  -DTESSORA_UPDATER_PUBKEY="$(base64 -w0 "$work/keys/test.pub")" \
  -DTESSORA_INSTALLER_RUNNER="$PWD/tests/e2e/hermetic/recording-runner.sh" >/dev/null
# The program, and its variant with a command that never ends (the roads start it beside the program).
cmake --build "$build" --target tessora tessora_long_command >/dev/null
program=$(find "$PWD/$build" -type f -name tessora -perm -u+x | head -n 1)

# Given test files run alone; without any, every road runs.
if (($#)); then tests="$*"; else tests=$(find tests/e2e/roads -name '*.test.mjs' | sort); fi
# shellcheck disable=SC2086
exec tests/e2e/hermetic/in-namespace.sh "$work/hosts" "$work/pki/ca.pem" -- \
  env TESSORA_E2E_PROGRAM="$program" TESSORA_E2E_PKI="$work/pki" TESSORA_E2E_KEYS="$work/keys" \
  TESSORA_E2E_PRODUCTION_HOST="$production" TESSORA_E2E_LEGACY_HOST="$legacy" \
  TESSORA_E2E_FONT_ADDRESS="$font_address" \
  TESSORA_E2E_SCREENSHOTS="$PWD/build/screenshots/e2e" \
  node --test --test-concurrency=1 $tests
