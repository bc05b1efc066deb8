#!/bin/sh
# The search's suites in a LAN of the test's own (lan.sh): the core search, the console
# program's --find, and the window's search after a failed connect, for each layout of players.
# Makes its own network namespace first, so nothing here ever sees this machine's network; the
# test command runs it inside its loopback-only one. Exits 77 (skipped) without root or the tools.
# Usage: tests/lan/run-lan-tests.sh BUILD-DIR   (build/linux; build/windows for the Win32 window
#        under Wine, which also needs the Linux build's emulator and lan-peer in build/linux)
set -u
skip() { echo "skipped: $*"; exit 77; }
build=${1:?usage: run-lan-tests.sh BUILD-DIR}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
if [ "${NDAS_LAN_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root for namespaces of its own"
  for tool in unshare nsenter ip; do command -v "$tool" >/dev/null 2>&1 || skip "needs $tool"; done
  unshare -n true 2>/dev/null || skip "cannot make a network namespace here"
  exec unshare -n env NDAS_LAN_NETNS=1 sh "$0" "$@"
fi

linux=$root/build/linux
emulator=$linux/tools/player-emulator/player-emulator
peer=$linux/tests/lan/lan-peer
for f in "$emulator" "$peer"; do [ -x "$f" ] || skip "build $f first (linux preset)"; done

records=$(mktemp -d)
# One Wine prefix for every Win32 run here, made by the first.
case $build in */windows*) export WINEPREFIX="$records/wine" && mkdir -p "$WINEPREFIX" ;; esac
. "$here/lan.sh"
trap 'lan_down; rm -rf "$records"' EXIT
lan_up "$emulator" "$peer" "$records" || exit 1
export NDAS_LAN_RECORDS="$records" NDAS_LAN_DIR="$here"

failed=0
check() {  # NAME COMMAND...
  echo "-- $1"
  shift
  "$@" || { echo "FAILED"; failed=$((failed + 1)); }
}

win32() {  # LAYOUT: the Win32 window suite under Wine, its server started in this namespace
  check "win32 window, $1" env NDAS_IN_NETNS=1 NDAS_LAN="$1" sh "$root/tests/win32/run-tests.sh" "$build" -R win32_lan_test
}

# Searches only, first: then what the hosts received shows the search's bytes alone.
for layout in one several none; do
  lan_networks "$layout"
  export NDAS_LAN=$layout
  case $build in
    */windows*) [ "$layout" = one ] || win32 "$layout" ;;
    *)
      check "search, $layout" "$build/tests/lan/search_lan_test" --gtest_filter='-*NoHostGot*'
      check "cli --find, $layout" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" "$layout"
      ;;
  esac
done
search_test=$linux/tests/lan/search_lan_test
if [ -x "$search_test" ]; then
  check "what the hosts received" "$search_test" --gtest_filter='*NoHostGot*'
fi

# Then the paths that go on to restart a player found.
lan_networks one
case $build in
  */windows*) win32 one ;;
  *)
    check "cli, restart what --find found" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" restart
    if [ -x "$build/tests/lan/qt_lan_test" ]; then
      check "qt window" env NDAS_LAN=window QT_QPA_PLATFORM=offscreen "$build/tests/lan/qt_lan_test"
    fi
    ;;
esac
echo "lan: $failed failed"
[ "$failed" -eq 0 ]
