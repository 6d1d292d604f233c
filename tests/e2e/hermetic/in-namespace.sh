#!/usr/bin/env bash
# Runs a command in a private network and mount namespace: only loopback exists, the test
# deployment's host names resolve to it, and the system CA bundle also trusts the test CA.
# Nothing the command does can reach another machine.
# Usage: in-namespace.sh HOSTS_FILE CA_PEM -- COMMAND...
set -euo pipefail
hosts=$1
ca=$2
shift 3
if [[ -z "${TESSORA_IN_NAMESPACE:-}" ]]; then
  exec unshare --net --mount --fork env TESSORA_IN_NAMESPACE=1 "$0" "$hosts" "$ca" -- "$@"
fi

ip link set lo up
# WebKit's resolver asks with AI_ADDRCONFIG, which needs an address besides 127.0.0.1.
ip addr add 127.0.0.2/8 dev lo
# A default route, so that the webview's network monitor reports the machine online.
ip route add default dev lo
mount --make-rprivate /
# A /tmp of the namespace's own (private-tmp.sh); the working tree and the files named above stay
# reachable wherever they lie.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/private-tmp.sh
. "$here/../support/private-tmp.sh"
private_tmp "$(cd "$here/../../.." && pwd)" "$PWD" "$(cd "$(dirname "$hosts")" && pwd)" "$(cd "$(dirname "$ca")" && pwd)"
mount --bind "$hosts" /etc/hosts
# Names outside the hosts file fail at once instead of waiting for a name server that the
# namespace cannot reach.
resolv=$(mktemp)
echo "nameserver 127.0.0.1" > "$resolv"
mount --bind "$resolv" /etc/resolv.conf

bundle=$(mktemp)
cat /etc/ssl/certs/ca-certificates.crt "$ca" > "$bundle"
mount --bind "$bundle" /etc/ssl/certs/ca-certificates.crt
exec "$@"
