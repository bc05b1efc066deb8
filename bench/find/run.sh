#!/bin/sh
# The search's wall time against nmap's connect scan of the same LAN: one /24 (192.0.2.0/24) in
# network namespaces of this script's own, holding one player (the emulator on 192.0.2.77) and
# 253 addresses where nobody is. `ndas-restart-cli --find` and
# `nmap -sT -Pn -n -p23 --open 192.0.2.0/24` alternate ROUNDS times (default 7); the medians and
# their ratio are printed. Not a test; as root, with nmap installed (apt-get install nmap).
# Usage: bench/find/run.sh [BUILD-DIR] [ROUNDS]     (BUILD-DIR defaults to build/linux)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-7}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ "${NDAS_FIND_BENCH_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run as root: the LAN is made of network namespaces"; exit 1; }
  command -v nmap >/dev/null || { echo "needs nmap: apt-get install nmap"; exit 1; }
  exec unshare -n env NDAS_FIND_BENCH_NETNS=1 sh "$0" "$build" "$rounds"
fi

work=$(mktemp -d)
. "$root/tests/lan/lan.sh"
trap 'lan_down; rm -rf "$work"' EXIT
ip link set lo up
ip link add br0 type bridge
ip link set br0 up
ip addr add 192.0.2.1/24 dev br0
lan_host br0 192.0.2.77/24 "$work/player.log" \
  "$build/tools/player-emulator/player-emulator" --test-lan --address 192.0.2.77 --sessions 0
sleep 0.3
export XDG_CONFIG_HOME="$work" HOME="$work"

ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$work/ours"
: >"$work/nmap"
for i in $(seq "$rounds"); do
  t0=$(ms)
  found=$("$build/ndas-restart-cli" --find 2>/dev/null || true)
  t1=$(ms)
  scanned=$(nmap -sT -Pn -n -p23 --open 192.0.2.0/24 2>/dev/null | grep -c '^23/tcp *open' || true)
  t2=$(ms)
  echo $((t1 - t0)) >>"$work/ours"
  echo $((t2 - t1)) >>"$work/nmap"
  echo "round $i: --find $((t1 - t0)) ms ($(echo "$found" | cut -f1 | tr '\n' ' ')), nmap $((t2 - t1)) ms ($scanned open)"
done
ours=$(median <"$work/ours")
theirs=$(median <"$work/nmap")
echo "medians: --find $ours ms, nmap $theirs ms, ratio $(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
