#!/bin/sh
# Runs the Windows suites under Wine the way they must run: in a network namespace with only
# loopback (the session suite serves 127.0.0.7x:23, so root is needed), on an Xvfb display of
# their own, with a throwaway Wine prefix unless WINEPREFIX names one.
# Usage: tests/win32/run-tests.sh [build dir, default build/windows] [ctest arguments...]
set -eu
build=${1:-build/windows}
[ $# -gt 0 ] && shift
if [ "${NDAS_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env NDAS_IN_NETNS=1 sh "$0" "$build" "$@"
fi
ip link set lo up

export WINEDEBUG=-all
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/ndas-wine.XXXXXX)
  throwaway=$WINEPREFIX
fi
export WINEPREFIX

# Xvfb picks a free display number and tells it on fd 3.
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" 2>/dev/null &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$numberfile"
  [ -n "${throwaway:-}" ] && rm -rf "$throwaway"
  return 0
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
[ -s "$numberfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$numberfile")"

[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# A throwaway prefix gets Wine's own bitmap faces, and the suites run in the Russian locale the
# program is used in, so the window gets the face and character set it asks for.
if [ -n "${throwaway:-}" ] && [ -d /usr/share/wine/fonts ]; then
  ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# Wine's server makes the sockets of every Wine process in its own network namespace, so a
# BusyBox peer in a namespace of its own would be out of reach whenever the server already runs:
# the peers stay in this one, which has only loopback already.
export NDAS_BUSYBOX_NETNS=0
LC_ALL=ru_RU.UTF-8 ctest --test-dir "$build" --output-on-failure "$@"
