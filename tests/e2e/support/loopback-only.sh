#!/bin/sh
# Runs a command in a network namespace of its own where loopback is the only network, so that
# nothing the program under test tries to reach can leave the machine. 127.0.0.2 is added so
# that name lookups made with AI_ADDRCONFIG still answer. The command also gets a /tmp of its own
# (private-tmp.sh); the working tree stays reachable wherever it lies.
set -eu
support=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TESSORA_LOOPBACK_ONLY:-}" ]; then
  exec unshare --net --mount --fork env TESSORA_LOOPBACK_ONLY=1 "$support/loopback-only.sh" "$@"
fi
ip link set lo up
ip addr add 127.0.0.2/8 dev lo
mount --make-rprivate /
. "$support/private-tmp.sh"
private_tmp "$(cd "$support/../../.." && pwd)" "$PWD"
exec "$@"
