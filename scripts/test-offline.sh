#!/usr/bin/env bash
# Runs inside a fresh network namespace (see test.sh): brings loopback up, gives the GUI tests a
# display of their own and Wine a throwaway prefix, and runs every suite.
set -euo pipefail
cd "$(dirname "$0")/.."
ip link set lo up

scratch=$(mktemp -d /tmp/ndas-test.XXXXXX)
display=:$(( 100 + RANDOM % 800 ))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failed=0
run() { echo "== $*"; "$@" || failed=1; }

export QT_QPA_PLATFORM=offscreen
run ctest --preset linux -j 2
run ctest --preset asan -j 2
run ctest --preset tsan -L core -j 2

export DISPLAY="$display"
wineboot -i >/dev/null 2>&1 || true
run ctest --preset windows

run bash scripts/fuzz.sh 60

if [ "$failed" -eq 0 ]; then echo "all suites passed"; else echo "some suites failed"; fi
exit "$failed"
