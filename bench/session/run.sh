#!/bin/sh
# Runs the session figures inside a network namespace that has only loopback:
#   sh bench/session/run.sh BUILD_DIR [127.0.0.N]
# BUILD_DIR is a tree configured with -DNDAS_BUILD_BENCH=ON (the bench preset); the address
# defaults to 127.0.0.50. Needs root (unshare -n), expect and telnet.
set -eu
build=${1:?usage: run.sh BUILD_DIR [127.0.0.N]}
address=${2:-127.0.0.50}
case $address in 127.*.*.*) ;; *) echo "run.sh: only 127.x.x.x addresses" >&2; exit 2 ;; esac
exec unshare -n sh -c 'ip link set lo up && exec "$0" "$1"' "$build/bench/session/session_bench" "$address"
