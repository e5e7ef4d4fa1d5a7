#!/usr/bin/env bash
# Runs a command in a network and mount namespace of its own where root may make them: loopback
# up, and 10.77.0.1 as a second address of this machine that is not loopback (named to the
# command in VELNOR_SECOND_ADDRESS). Elsewhere it runs the command as it is.
set -euo pipefail
if [[ $(id -u) -eq 0 ]] && unshare --net --mount true 2>/dev/null; then
  exec unshare --net --mount -- bash -c \
    'ip link set lo up && ip addr add 10.77.0.1/32 dev lo && VELNOR_SECOND_ADDRESS=10.77.0.1 exec "$@"' \
    bash "$@"
fi
exec "$@"
