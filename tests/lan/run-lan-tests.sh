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

# The path to the first player made hard, in layout one: each time the search still finds
# exactly it, within its limit.
# The core search is the Linux build's: the Windows pass leaves these to it.
lan_networks one
case $build in */windows*) search_faults=false ;; *) search_faults=true ;; esac
if ! $search_faults; then
  :
elif [ -x "$search_test" ] && command -v nft >/dev/null 2>&1; then
  # Each rule drops one packet per client address, its first of the kind (reset: refuses it).
  for fault in syn reset synack ack; do
    case $fault in
      reset) rule='set seen { type ipv4_addr; flags dynamic; }
chain input { type filter hook input priority 0;
  tcp dport 23 tcp flags & (syn | ack) == syn ip saddr != @seen add @seen { ip saddr } reject with tcp reset; }' ;;
      syn) rule='set seen { type ipv4_addr; flags dynamic; }
chain input { type filter hook input priority 0;
  tcp dport 23 tcp flags & (syn | ack) == syn ip saddr != @seen add @seen { ip saddr } drop; }' ;;
      synack) rule='set seen { type ipv4_addr; flags dynamic; }
chain output { type filter hook output priority 0;
  tcp sport 23 tcp flags & (syn | ack) == syn | ack ip daddr != @seen add @seen { ip daddr } drop; }' ;;
      ack) rule='set seen { type ipv4_addr; flags dynamic; }
chain input { type filter hook input priority 0;
  tcp dport 23 tcp flags & (syn | ack | fin | rst | psh) == ack ip saddr != @seen add @seen { ip saddr } drop; }' ;;
    esac
    if lan_player_nft "$rule"; then
      check "search, first $fault dropped" env NDAS_LAN=one NDAS_LAN_FAULT="$fault" "$search_test" \
        --gtest_filter='*FindsExactly*'
      nsenter -t "$lan_player_pid" -n nft list set inet lan seen | grep -q 192.0.2.1 ||
        { echo "FAILED: the $fault rule dropped nothing"; failed=$((failed + 1)); }
    else
      echo "FAILED: nftables rules for $fault"; failed=$((failed + 1))
    fi
    lan_player_nft ""
  done
else
  echo "-- skipped: the dropped packets (needs nft)"
fi
# A player whose telnetd serves one client at a time and speaks only after 400 ms: the search's
# fresh connects beside the first meet resets meanwhile.
if $search_faults; then
  if lan_extra oneclient br0 192.0.2.40/24 "$records/peer-192.0.2.40.log" "$peer" 192.0.2.40 \
    "$records/peer-192.0.2.40.bin" one-client; then
    check "search, a player serving one client at a time" env NDAS_LAN=one-client "$search_test" \
      --gtest_filter='*FindsExactly*'
    lan_extra_down oneclient
  else
    echo "FAILED: the one-client player"; failed=$((failed + 1))
  fi
  # The lowest limit of the search's goal, soft and hard, and two above it whose reserve is an
  # eighth: 256 in layout one, 1024 in layout several (one network's sockets would fit in it).
  check "search, ulimit -n 64" sh -c 'ulimit -n 64 && exec env NDAS_LAN=fewest-descriptors "$1" \
    --gtest_filter="*ReserveFree*"' sh "$search_test"
  check "search, ulimit -n 256" sh -c 'ulimit -n 256 && exec env NDAS_LAN=descriptors-256 "$1" \
    --gtest_filter="*ReserveFree*"' sh "$search_test"
  lan_networks several
  check "search, ulimit -n 1024" sh -c 'ulimit -n 1024 && exec env NDAS_LAN=descriptors-1024 "$1" \
    --gtest_filter="*ReserveFree*"' sh "$search_test"
  lan_networks one
fi

if ! $search_faults; then
  :
elif [ -x "$search_test" ] && command -v vde_switch >/dev/null 2>&1 && command -v wirefilter >/dev/null 2>&1; then
  lan_delay 500 0
  check "search, 500 ms each way" env NDAS_LAN=one NDAS_LAN_FAULT=delay "$search_test" --gtest_filter='*FindsExactly*'
  # Behind the same link, a player whose telnetd waits for the terminal type before its login:
  # its prompt comes two round trips (and the login's start) after its first bytes.
  if lan_extra terminaltype lan-bd 192.0.2.78/24 "$records/peer-192.0.2.78.log" "$peer" 192.0.2.78 \
    "$records/peer-192.0.2.78.bin" terminal-type; then
    lan_known "$lan_pid" "p$lan_count" 192.0.2.78
    check "search, a player that waits for the terminal type, 500 ms each way" \
      env NDAS_LAN=terminal-type NDAS_LAN_FAULT=delay "$search_test" --gtest_filter='*FindsExactly*'
    lan_extra_down terminaltype
    ip neigh del 192.0.2.78 dev br0 2>/dev/null
  else
    echo "FAILED: the player that waits for the terminal type"; failed=$((failed + 1))
  fi
  lan_undelay
else
  echo "-- skipped: the delayed link (needs vde_switch and wirefilter)"
fi

if [ -x "$search_test" ]; then
  check "what the hosts received" "$search_test" --gtest_filter='*NoHostGot*'
fi

case $build in
  */windows*)
    # The console program's list cut short by its reader, under Wine (the closed pipe is
    # ERROR_NO_DATA on its output): a second player a little slower to its prompt, as below.
    ndas_root=$root
    . "$root/scripts/wine-env.sh"
    export WINEDEBUG=-all
    # One server, and Wine's services started with no pipe of the test's to hold open.
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    if lan_extra slowlogin br0 192.0.2.78/24 "$records/peer-192.0.2.78-head.log" "$peer" 192.0.2.78 \
      "$records/peer-192.0.2.78-head.bin" terminal-type 60; then
      check "cli --find | head -n 1, under Wine" sh "$here/cli-find-test.sh" wine "$build/ndas-restart-cli.exe" head
      lan_extra_down slowlogin
    else
      echo "FAILED: the slower player"; failed=$((failed + 1))
    fi
    wineserver -k 2>/dev/null
    ;;
  *)
    # Overlapping networks of ours, a long banner, a router: the console program's list.
    ip addr add 192.0.2.130/25 dev br0
    sleep 0.3
    check "cli --find, overlapping networks" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" one
    ip addr del 192.0.2.130/25 dev br0
    # A second player a little slower to its prompt (it waits for the terminal type, and its
    # login takes 60 ms to start, less than the console program's pump slice):
    # `--find | head -n 1` has the first line, and the second meets a pipe whose reader has gone.
    if lan_extra slowlogin br0 192.0.2.78/24 "$records/peer-192.0.2.78-head.log" "$peer" 192.0.2.78 \
      "$records/peer-192.0.2.78-head.bin" terminal-type 60; then
      check "cli --find | head -n 1" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" head
      lan_extra_down slowlogin
    else
      echo "FAILED: the slower player"; failed=$((failed + 1))
    fi
    if lan_extra banner br0 192.0.2.88/24 "$records/player-192.0.2.88.log" \
      "$emulator" --test-lan --address 192.0.2.88 --sessions 0 --fault flood; then
      check "cli --find, a long banner" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" banner
      lan_extra_down banner
    else
      echo "FAILED: the long banner's player"; failed=$((failed + 1))
    fi
    ;;
esac

if lan_extra router br0 192.0.2.60/24 "$records/peer-192.0.2.60.log" "$peer" 192.0.2.60 \
  "$records/peer-192.0.2.60.bin" router; then
  case $build in
    */windows*) win32 router ;;
    *)
      check "cli --find, a router beside the player" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" router
      if [ -x "$build/tests/lan/qt_lan_test" ]; then
        check "qt window, a router beside the player" env NDAS_LAN=router QT_QPA_PLATFORM=offscreen \
          "$build/tests/lan/qt_lan_test" --gtest_filter='*Router*'
      fi
      ;;
  esac
  lan_extra_down router
else
  echo "FAILED: the router"; failed=$((failed + 1))
fi

# Then the paths that go on to restart a player found.
lan_networks one
case $build in
  */windows*) win32 one ;;
  *)
    check "cli, restart what --find found" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" restart
    check "cli --find, ulimit -n 64" sh "$here/cli-find-test.sh" "$build/ndas-restart-cli" fewest-descriptors
    if [ -x "$build/tests/lan/qt_lan_test" ]; then
      check "qt window" env NDAS_LAN=window QT_QPA_PLATFORM=offscreen "$build/tests/lan/qt_lan_test"
      # Four networks' sockets would pass this limit: the window keeps its own descriptors.
      check "qt window, ulimit -n 256" sh -c 'ulimit -n 256 && exec env NDAS_LAN=few-descriptors \
        QT_QPA_PLATFORM=offscreen "$1" --gtest_filter="*LowDescriptorLimit*"' sh "$build/tests/lan/qt_lan_test"
      check "qt window, ulimit -n 64" sh -c 'ulimit -n 64 && exec env NDAS_LAN=fewest-descriptors \
        QT_QPA_PLATFORM=offscreen "$1" --gtest_filter="*LimitOf64*"' sh "$build/tests/lan/qt_lan_test"
    fi
    ;;
esac
echo "lan: $failed failed"
[ "$failed" -eq 0 ]
