#!/bin/sh
# Runs a command in a network namespace of its own where loopback is the only network, so that
# nothing the program under test tries to reach can leave the machine. 127.0.0.2 is added so
# that name lookups made with AI_ADDRCONFIG still answer.
exec unshare --net sh -c 'ip link set lo up && ip addr add 127.0.0.2/8 dev lo && exec "$@"' sh "$@"
