#!/bin/sh
# Runs a test in a network and mount namespace of its own: loopback is the only network, the
# name server is 127.0.0.1 (where the test itself listens, and answers when it chooses), and
# answered.hang.test names 127.0.0.1 in the hosts file.
# Usage: silent-resolver.sh COMMAND...
set -eu
if [ -z "${TESSORA_SILENT_RESOLVER:-}" ]; then
  exec unshare --net --mount env TESSORA_SILENT_RESOLVER=1 sh "$0" "$@"
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
ip link set lo up
# Lookups made with AI_ADDRCONFIG need an address besides 127.0.0.1.
ip addr add 127.0.0.2/8 dev lo
mount --make-rprivate /
echo "nameserver 127.0.0.1" > "$folder/resolv.conf"
mount --bind "$folder/resolv.conf" /etc/resolv.conf
{ cat /etc/hosts; echo "127.0.0.1 answered.hang.test"; } > "$folder/hosts"
mount --bind "$folder/hosts" /etc/hosts
"$@"
