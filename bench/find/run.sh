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
#   limit64    the clean LAN with --find under ulimit -n 64 (soft and hard); nmap as in clean
#   limit256   the same under ulimit -n 256 (soft and hard)
#   soft256    the same under ulimit -S -n 256 (the hard limit as it is)
#   firstline  the clean LAN, no nmap: how long after the player's prompt left it (its write,
#              timed by strace -ttt) --find's reader has the player's line, and the wall time
#              of `--find | head -n 1` beside --find's whole run
# The filtered link is a hub (vde_switch) and wirefilter between the player and the LAN's
# bridge (tests/lan/lan.sh, lan_filter); both ends know each other's hardware address.
# Not a test; as root, with nmap, vde2, strace and iproute2 installed (scripts/deps.sh).
# Usage: bench/find/run.sh [BUILD-DIR] [ROUNDS] [CELL...]   (BUILD-DIR defaults to build/linux)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-30}
[ $# -gt 2 ] && shift 2 || set --
cells=${*:-clean silent loss10 loss20 delay200 delay500 limit64 limit256 soft256 firstline}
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
player_program=$lan_server
sleep 0.3
export XDG_CONFIG_HOME="$work" HOME="$work"

ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
longest() { sort -n | tail -n 1; }
rate() { awk '{ n++; s += $1 } END { printf "%d %%", n ? 100 * s / n : 0 }'; }

limit=""
find_cli() {
  if [ -n "$limit" ]; then
    sh -c "ulimit $limit && exec \"\$0\" --find" "$build/ndas-restart-cli"
  else
    "$build/ndas-restart-cli" --find
  fi
}

ours() {
  t0=$(ms)
  found=$(find_cli 2>/dev/null || true)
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

# One round of firstline: the delay from the prompt's write to the line's arrival, in ms; the
# wall time of --find | head -n 1; that of --find whole.
first_line() {
  : >"$work/strace"
  strace -f -ttt -s 512 -e trace=write,sendto -o "$work/strace" -p "$player_program" 2>/dev/null &
  tracer=$!
  sleep 0.3
  "$build/ndas-restart-cli" --find 2>/dev/null | { IFS= read -r _; date +%s.%N >"$work/line.at"; cat >/dev/null; }
  kill "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  prompt=$(grep 'login: ' "$work/strace" | tail -n 1 | awk '{ print $2 }')
  awk -v l="$(cat "$work/line.at")" -v p="$prompt" 'BEGIN { printf "%d\n", (l - p) * 1000 }' >>"$work/line.ms"
  lan_player_idle || true
  t0=$(ms)
  "$build/ndas-restart-cli" --find 2>/dev/null | head -n 1 >/dev/null
  t1=$(ms)
  echo $((t1 - t0)) >>"$work/head.ms"
  lan_player_idle || true
  t0=$(ms)
  "$build/ndas-restart-cli" --find >/dev/null 2>&1
  t1=$(ms)
  echo $((t1 - t0)) >>"$work/whole.ms"
  lan_player_idle || true
}

echo "| cell | runs | --find found | --find median | --find longest | nmap found | nmap median |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for cell in $cells; do
  # lan.sh's steps may fail one by one (a neighbour entry already gone): not under set -e.
  limit=""
  case $cell in
    clean) ;;
    limit64) limit="-n 64" ;;
    limit256) limit="-n 256" ;;
    soft256) limit="-S -n 256" ;;
    firstline)
      rm -f "$work"/*.ms
      for i in $(seq "$rounds"); do first_line; done
      echo "| firstline | $rounds | prompt to line: median $(median <"$work/line.ms") ms, longest" \
        "$(longest <"$work/line.ms") ms | --find \| head -n 1: median $(median <"$work/head.ms") ms, longest" \
        "$(longest <"$work/head.ms") ms | --find whole: median $(median <"$work/whole.ms") ms | | |"
      continue ;;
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
    clean | limit64 | limit256 | soft256) ;;
    *) lan_undelay || true ;;
  esac
done
