#!/usr/bin/env bash
# Start-up to the first painted window with its banner, and peak memory, of each front end
# against a bare window of the same toolkit started the same way, in one run. Needs root (its own
# network namespace) and the bench and bench-windows builds:
#   cmake --preset bench && cmake --build --preset bench
#   cmake --preset bench-windows && cmake --build --preset bench-windows
#   bash bench/startup/run.sh        (bash bench/startup/run.sh qt: the Qt front end alone)
# RUNS (default 30) starts of each program, taken in turns.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${NDAS_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env NDAS_IN_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
ndas_root=$(pwd)
. scripts/wine-env.sh
runs=${RUNS:-30}
qt=build/bench/bench/startup/qt_startup
win=build/bench-windows/bench/startup/win32_startup.exe

scratch=$(mktemp -d /tmp/ndas-startup.XXXXXX)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

# The median of the peak memory each run prints on standard error.
peak() {
  for _ in $(seq 10); do timeout 30 "$@" 2>&1 >/dev/null | awk '/^peak/ {print $2}'; done | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# Start-up times of the bare window and of ndas-restart, taken in turns (one start of each per
# round, the order swapped every round) so that a change in the machine's load falls on both
# alike; prints the median, the quartiles and the extremes of each and the ratio of the medians.
alternated() {
  local bare=$1 real=$2 i
  hyperfine -N -w 3 -r 3 --style none -n bare "$bare" -n ndas-restart "$real" >/dev/null
  for i in $(seq "$runs"); do
    if [ $((i % 2)) = 1 ]; then
      hyperfine -N -r 1 --style none --export-json "$scratch/round-$i.json" -n bare "$bare" -n ndas-restart "$real"
    else
      hyperfine -N -r 1 --style none --export-json "$scratch/round-$i.json" -n ndas-restart "$real" -n bare "$bare"
    fi >/dev/null
  done
  jq -rs '
    def at(q): .[((length - 1) * q) | round];
    def median: if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    [.[].results[]] | group_by(.command) | map({key: .[0].command, value: ([.[].times[]] | sort)}) | from_entries
    | . as $t
    | (["bare", "ndas-restart"][] as $n | $t[$n] | map(. * 1000)
       | "\($n): median \(median * 10 | round / 10) ms, quartiles \(at(0.25) * 10 | round / 10) to \(at(0.75) * 10 | round / 10) ms, range \(first * 10 | round / 10) to \(last * 10 | round / 10) ms, \(length) starts"),
      "ratio of the medians: \(($t["ndas-restart"] | median) / ($t["bare"] | median) * 1000 | round / 1000)"' "$scratch"/round-*.json
  rm -f "$scratch"/round-*.json
}

echo "## Qt (Xvfb)"
alternated "$qt minimal" "$qt"
echo "peak RSS KiB: bare $(peak "$qt" minimal), ndas-restart $(peak "$qt")"

if [ "${1:-}" != qt ] && [ -x "$(command -v wine)" ] && [ -f "$win" ]; then
  wineboot -i >/dev/null 2>&1 || true
  echo "## Win32 (Wine)"
  wineserver -p 600 || true  # already running after wineboot
  hyperfine -w 2 -r "$runs" -n bare "timeout 30 wine $win minimal" -n ndas-restart "timeout 30 wine $win"
  echo "peak working set KiB: bare $(peak wine "$win" minimal), ndas-restart $(peak wine "$win")"
fi
echo "size of the static exe: $(stat -c %s build/windows/ndas-restart.exe 2>/dev/null || echo '?') bytes"
