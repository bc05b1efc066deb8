#!/bin/sh
# Runs the banner's namespace test (the binary given) in a network and mount namespace of its
# own: loopback up, a veth pair whose end v0 is up with 192.0.2.10/24, and /etc/hosts bound to a
# file that maps this host's name to 127.0.1.1. Nothing is dialled. Works inside a namespace
# already made by `unshare -n`. Exits 77 (skipped) without root or the tools.
# Usage: tests/app/banner-netns.sh TEST-BINARY [arguments...]
set -eu
skip() { echo "skipped: $*"; exit 77; }
if [ "${NDAS_BANNER_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root for a namespace of its own"
  for tool in unshare ip mount hostname; do
    command -v "$tool" >/dev/null 2>&1 || skip "needs $tool"
  done
  unshare -n -m true 2>/dev/null || skip "cannot make a network and mount namespace here"
  exec unshare -n -m env NDAS_BANNER_NETNS=1 sh "$0" "$@"
fi

hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$hosts"
mount --bind "$hosts" /etc/hosts  # this mount namespace only: unshare makes it private

ip link set lo up
ip link add v0 type veth peer name v1
ip addr add 192.0.2.10/24 dev v0
ip link set v0 up

NDAS_NETNS_ADDRESS=192.0.2.10 "$@"
