#!/bin/sh
# The search against nmap's connect scan of the same LAN, cell by cell: one /24 (192.0.2.0/24) in
# network namespaces of this script's own, holding one player (the emulator on 192.0.2.77) and
# 253 addresses where nobody is. In each cell `ndas-restart-cli --find` and
# `nmap -sT -Pn -n -p23 --open 192.0.2.0/24` alternate ROUNDS times (default 30), each going
# first in every other round; the script prints, per cell, how often each found the player, the
# median wall time of each and the longest of --find's. Cells:
#   clean      the LAN as it is
#   silent     the same with a host beside the player that accepts on port 23 and never speaks
#   loss10     the player behind 10 % loss each way (wirefilter -l 10)
#   loss20     20 % loss each way
#   delay200   200 +- 50 ms each way (wirefilter -d 200+50)
#   delay500   500 +- 125 ms each way
# The filtered link is a hub (vde_switch) and wirefilter between the player and the LAN's
# bridge (tests/lan/lan.sh, lan_filter); both ends know each other's hardware address.
# Not a test; as root, with nmap, vde2 and iproute2 installed (scripts/deps.sh).
# Usage: bench/find/run.sh [BUILD-DIR] [ROUNDS] [CELL...]   (BUILD-DIR defaults to build/linux)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-30}
[ $# -gt 2 ] && shift 2 || set --
cells=${*:-clean silent loss10 loss20 delay200 delay500}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ "${NDAS_FIND_BENCH_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run as root: the LAN is made of network namespaces"; exit 1; }
  for tool in nmap vde_switch wirefilter; do
    command -v "$tool" >/dev/null || { echo "needs $tool: scripts/deps.sh installs it"; exit 1; }
  done
  exec unshare -n env NDAS_FIND_BENCH_NETNS=1 sh "$0" "$build" "$rounds" $cells
fi

work=$(mktemp -d)
. "$root/tests/lan/lan.sh"
trap 'lan_down || true; rm -rf "$work"' EXIT
ip link set lo up
ip link add br0 type bridge
ip link set br0 up
ip addr add 192.0.2.1/24 dev br0
lan_host br0 192.0.2.77/24 "$work/player.log" \
  "$build/tools/player-emulator/player-emulator" --test-lan --address 192.0.2.77 --sessions 0
lan_player_pid=$lan_pid
sleep 0.3
export XDG_CONFIG_HOME="$work" HOME="$work"

ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
longest() { sort -n | tail -n 1; }
rate() { awk '{ n++; s += $1 } END { printf "%d %%", n ? 100 * s / n : 0 }'; }

ours() {
  t0=$(ms)
  found=$("$build/ndas-restart-cli" --find 2>/dev/null || true)
  t1=$(ms)
  echo $((t1 - t0)) >>"$work/ours.ms"
  case $found in *192.0.2.77*) echo 1 ;; *) echo 0 ;; esac >>"$work/ours.found"
}

theirs() {
  t0=$(ms)
  open=$(nmap -sT -Pn -n -p23 --open 192.0.2.0/24 2>/dev/null | grep -c '^23/tcp *open' || true)
  t1=$(ms)
  echo $((t1 - t0)) >>"$work/nmap.ms"
  [ "$open" -ge 1 ] && echo 1 >>"$work/nmap.found" || echo 0 >>"$work/nmap.found"
}

echo "| cell | runs | --find found | --find median | --find longest | nmap found | nmap median |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for cell in $cells; do
  # lan.sh's steps may fail one by one (a neighbour entry already gone): not under set -e.
  case $cell in
    clean) ;;
    silent) lan_extra silent br0 192.0.2.31/24 "$work/silent.log" \
      "$build/tests/lan/lan-peer" 192.0.2.31 "$work/silent.bin" silent || exit 1 ;;
    loss10) lan_filter -l 10 || true ;;
    loss20) lan_filter -l 20 || true ;;
    delay200) lan_filter -d 200+50 || true ;;
    delay500) lan_filter -d 500+125 || true ;;
    *) echo "unknown cell $cell" >&2; exit 1 ;;
  esac
  rm -f "$work"/*.ms "$work"/*.found
  for i in $(seq "$rounds"); do
    # A close still under way through the filter must not meet the next round.
    lan_player_idle || true
    if [ $((i % 2)) -eq 1 ]; then ours; lan_player_idle || true; theirs; else theirs; lan_player_idle || true; ours; fi
  done
  echo "| $cell | $rounds | $(rate <"$work/ours.found") | $(median <"$work/ours.ms") ms" \
    "| $(longest <"$work/ours.ms") ms | $(rate <"$work/nmap.found") | $(median <"$work/nmap.ms") ms |"
  case $cell in
    silent) lan_extra_down silent || true ;;
    clean) ;;
    *) lan_undelay || true ;;
  esac
done
