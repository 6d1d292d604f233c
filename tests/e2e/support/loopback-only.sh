#!/bin/sh
# Runs a command in a network namespace of its own where loopback is the only network, so that
# nothing the program under test tries to reach can leave the machine. 127.0.0.2 is added so
# that name lookups made with AI_ADDRCONFIG still answer. The command also gets a /tmp of its own
# (a mount namespace with a fresh tmpfs there): the display's lock and socket, the tests' scratch
# folders and anything the program leaves go with the namespace.
exec unshare --net --mount sh -c 'ip link set lo up && ip addr add 127.0.0.2/8 dev lo \
  && mount --make-rprivate / && mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$@"' sh "$@"
