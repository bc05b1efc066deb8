#!/bin/sh
# A whole restart through a lossy link: the console program (`ndas-restart-cli 192.0.2.77`)
# against expect driving telnet(1) through the same dialogue (telnet.exp), alternated in one run,
# ROUNDS times each (default 20) per cell, each going first in every other round. The LAN is
# network namespaces of this script's own (tests/lan/lan.sh): bridge br0 with 192.0.2.1/24 here,
# the player emulator on 192.0.2.77 in a namespace of its own; nftables rules lose packets of
# port 23 at random both ways, each on arrival (numgen random; the player's input, and ours). Cells:
#   clean   no loss
#   loss20  20 % of the packets lost each way
#   loss30  30 % each way
# Prints per cell how often each restart completed (the program's exit 0; expect's success needs
# lsmod's three modules), the median wall time of each, and the program's failure lines.
# NDAS_RESTART_BENCH_KEEP=DIR keeps each failed run's output of the program there.
# Not a test; as root, with expect, inetutils-telnet and nftables (scripts/deps.sh).
# Usage: bench/restart/run.sh [BUILD-DIR] [ROUNDS] [CELL...]   (BUILD-DIR defaults to build/linux)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-20}
[ $# -gt 2 ] && shift 2 || set --
cells=${*:-clean loss20 loss30}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ "${NDAS_RESTART_BENCH_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run as root: the LAN is made of network namespaces"; exit 1; }
  for tool in expect telnet nft; do
    command -v "$tool" >/dev/null || { echo "needs $tool: scripts/deps.sh installs it"; exit 1; }
  done
  exec unshare -n env NDAS_RESTART_BENCH_NETNS=1 sh "$0" "$build" "$rounds" $cells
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
# No settings file: the program's default password, the emulator's too.
export XDG_CONFIG_HOME="$work" HOME="$work" LC_ALL=C.UTF-8
password=qxv

ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
done_of() { awk '{ n++; s += $1 } END { printf "%d of %d", s, n }'; }

ours() {
  t0=$(ms)
  if "$build/ndas-restart-cli" 192.0.2.77 >"$work/ours.out" 2>&1; then r=1; else r=0; fi
  t1=$(ms)
  echo $((t1 - t0)) >>"$work/ours.ms"
  echo $r >>"$work/ours.done"
  # Its last line but the rule under it.
  [ $r -eq 1 ] || grep -v '^-*$' "$work/ours.out" | tail -n 1 >>"$work/ours.failures"
  if [ $r -eq 0 ] && [ -n "${NDAS_RESTART_BENCH_KEEP:-}" ]; then
    cp "$work/ours.out" "$NDAS_RESTART_BENCH_KEEP/failed-$cell-$i.out"
  fi
}

theirs() {
  t0=$(ms)
  if expect -f "$here/telnet.exp" 192.0.2.77 "$password" >/dev/null 2>&1; then r=1; else r=$((-$?)); fi
  t1=$(ms)
  echo $((t1 - t0)) >>"$work/theirs.ms"
  [ $r -eq 1 ] && echo 1 >>"$work/theirs.done" || { echo 0 >>"$work/theirs.done"; echo "exit ${r#-}" >>"$work/theirs.failures"; }
}

# Each way's loss is on arrival, at the receiver's input, as a wire loses a packet. A packet
# dropped in the sender's own output hook fails its send, and a listener whose SYN-ACK resend
# fails drops that half-open connection at once: the client, whose ACK was lost, then holds a
# connection the player has forgotten, and nobody speaks.
us_nft() {
  nft delete table inet bench 2>/dev/null
  [ -n "$1" ] || return 0
  printf 'table inet bench {\n%s\n}\n' "$1" | nft -f -
}

# A close still under way through the loss must not meet the next run.
settle() { lan_player_idle || true; }

echo "| cell | runs each | program restarted | program median | expect+telnet restarted | expect+telnet median |"
echo "|---|---:|---:|---:|---:|---:|"
for cell in $cells; do
  case $cell in
    # lan.sh's steps may fail one by one (no table to delete yet): not under set -e.
    clean) lan_player_nft "" || true; us_nft "" || true ;;
    loss[0-9]*)
      p=${cell#loss}
      lan_player_nft "chain input { type filter hook input priority 0; tcp dport 23 numgen random mod 100 < $p drop; }" &&
        us_nft "chain input { type filter hook input priority 0; ip saddr 192.0.2.77 tcp sport 23 numgen random mod 100 < $p drop; }" ||
        { echo "the loss rules failed" >&2; exit 1; } ;;
    *) echo "unknown cell $cell" >&2; exit 1 ;;
  esac
  rm -f "$work"/*.ms "$work"/*.done "$work"/*.failures
  for i in $(seq "$rounds"); do
    settle
    if [ $((i % 2)) -eq 1 ]; then ours; settle; theirs; else theirs; settle; ours; fi
  done
  echo "| $cell | $rounds | $(done_of <"$work/ours.done") | $(median <"$work/ours.ms") ms" \
    "| $(done_of <"$work/theirs.done") | $(median <"$work/theirs.ms") ms |"
  [ -s "$work/ours.failures" ] && sort "$work/ours.failures" | uniq -c | sed "s/^/  $cell, program: /"
  [ -s "$work/theirs.failures" ] && sort "$work/theirs.failures" | uniq -c | sed "s/^/  $cell, expect+telnet: /"
done
lan_player_nft "" || true
us_nft "" || true
