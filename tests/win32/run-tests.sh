#!/bin/sh
# Runs the Windows suites under Wine the way they must run: in a network namespace with only
# loopback (the session suite serves 127.0.0.7x:23, so root is needed), on an Xvfb display of
# their own, with a throwaway Wine prefix unless WINEPREFIX names one, in the Russian locale the
# program is used in (NDAS_WINE_LOCALE names another). A 32-bit build on a machine that runs no
# 32-bit programs is skipped with one line and exit status 77.
# Usage: tests/win32/run-tests.sh [build dir, default build/windows] [ctest arguments...]
set -eu
build=${1:-build/windows}
[ $# -gt 0 ] && shift
if [ "${NDAS_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env NDAS_IN_NETNS=1 sh "$0" "$build" "$@"
fi
ndas_root=$(cd "$(dirname "$0")/../.." && pwd)
. "$ndas_root/scripts/wine-env.sh"
fail() { echo "run-tests.sh: $*" >&2; exit 1; }

[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build (cmake --preset windows)"
if grep -q '^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*i686-' "$build/CMakeCache.txt" && [ "$NDAS_WINE_32BIT" = 0 ]; then
  echo "skipped: the 32-bit Windows suites ($build): $NDAS_WINE_NO_32BIT_WHY"
  exit 77
fi

locale=${NDAS_WINE_LOCALE:-ru_RU.UTF-8}
# A locale that is not there falls back to C without a word; the windows would then meet a
# system that is not the one they are tested for.
wanted=$(echo "$locale" | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/')
locale -a | tr 'A-Z' 'a-z' | grep -qx "$wanted" ||
  fail "the locale $locale is missing on this machine (bash scripts/deps.sh makes it)"

ip link set lo up
export WINEDEBUG=-all
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/ndas-wine.XXXXXX)
  throwaway=$WINEPREFIX
fi
export WINEPREFIX

# Xvfb picks a free display number and tells it on fd 3.
numberfile=$(mktemp)
xvfblog=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" 2>"$xvfblog" &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  exec 8>&- 2>/dev/null
  [ -n "${holdpipe:-}" ] && rm -f "$holdpipe"
  kill "$xvfb" 2>/dev/null || true
  rm -f "$numberfile" "$xvfblog"
  [ -n "${throwaway:-}" ] && rm -rf "$throwaway"
  return 0
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
if [ ! -s "$numberfile" ]; then
  cat "$xvfblog" >&2
  fail "Xvfb did not start (its output above)"
fi
export DISPLAY=":$(cat "$numberfile")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  bootlog=$(mktemp)
  if ! wineboot -i >"$bootlog" 2>&1; then
    cat "$bootlog" >&2
    rm -f "$bootlog"
    fail "wineboot -i could not make the Wine prefix $WINEPREFIX (its output above)"
  fi
  rm -f "$bootlog"
fi
# One server for the whole run: a server that ends between two suites (it lingers 3 s after its
# last client) can drop the next suite's first connection ("wine client error: recvmsg"). The
# server that made the prefix is let go first; a server someone else keeps running stays theirs.
# Its services start now, with no suite's output to hold open: ctest waits for a suite's output
# to close, and a service that lives as long as the server would hold it for ever.
wineserver -w
if wineserver -p; then wine cmd /c exit </dev/null >/dev/null 2>&1 || true; fi
# One program holds the desktop for the whole run: a cmd that waits on a pipe nobody writes.
# When the last program on it ends, Wine closes the desktop a second later and the next program
# starts a new one; a window made in that second could not be created ("the main window cannot
# be created", then a hang until the suite's timeout), which the BusyBox suite, started a second
# after the suite before it, kept meeting.
holdpipe=$(mktemp -u)
mkfifo "$holdpipe"
exec 8<>"$holdpipe"
wine cmd /k <&8 >/dev/null 2>&1 &
# The desktop must be up, made by a program with no suite's output, before the first suite: the
# one the services' start made closes once that program ends, and whoever comes next starts the
# desktop's process anew, which keeps that program's stderr open as long as the desktop lives.
# Under load the first suite came before the holding cmd, so the desktop's process held the
# suite's output and CTest waited for it until its limit, long after the suite had ended. So:
# the holding cmd is waited for, then one more program on the desktop, its output nowhere.
holding=""
for _ in $(seq 300); do
  for p in $(pgrep -f 'cmd\.exe /k'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && holding=$p
  done
  [ -n "$holding" ] && break
  sleep 0.1
done
[ -n "$holding" ] || fail "the cmd that holds Wine's desktop did not start within 30 s"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# A throwaway prefix gets Wine's own bitmap faces, so the window gets the face and character set
# it asks for.
if [ -n "${throwaway:-}" ] && [ -d /usr/share/wine/fonts ]; then
  ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# Wine's server makes the sockets of every Wine process in its own network namespace, so a
# BusyBox peer in a namespace of its own would be out of reach whenever the server already runs:
# the peers stay in this one, which has only loopback already.
export NDAS_BUSYBOX_NETNS=0
LC_ALL=$locale ctest --test-dir "$build" --output-on-failure "$@"
