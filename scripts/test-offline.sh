#!/usr/bin/env bash
# Runs inside a fresh network namespace (see test.sh): brings loopback up and runs every suite.
# The Qt suites draw offscreen; the Windows suites get their own Xvfb display and a throwaway
# Wine prefix from tests/win32/run-tests.sh, which skips the 32-bit ones (status 77) on a machine
# that runs no 32-bit programs. A skip is counted apart, never as a pass.
set -uo pipefail
cd "$(dirname "$0")/.."
ip link set lo up
ndas_root=$(pwd)
. scripts/wine-env.sh

passed=0 failed=0 skipped=0
run() {
  echo "== $*"
  "$@"
  case $? in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
}

# The layer rules of README.md's layout, on every include (with the check's own self-check).
run sh scripts/check-includes.sh
export QT_QPA_PLATFORM=offscreen
run ctest --preset linux -j 2
run ctest --preset asan -j 2
run ctest --preset tsan -L core -j 2
run env NDAS_IN_NETNS=1 sh tests/win32/run-tests.sh build/windows
run env NDAS_IN_NETNS=1 sh tests/win32/run-tests.sh build/windows-x86
# The program must not lean on the system's code page: the window suites once more in a
# non-Russian locale.
run env NDAS_IN_NETNS=1 NDAS_WINE_LOCALE=en_US.UTF-8 sh tests/win32/run-tests.sh build/windows -L gui
# The search for players, in a LAN of network namespaces each suite builds for itself.
run sh tests/lan/run-lan-tests.sh build/linux
run sh tests/lan/run-lan-tests.sh build/windows
# The connect through a handshake that loses its first packets, Winsock's path under Wine (the
# Linux suite is a CTest entry of its own).
run sh tests/net/connect-loss.sh sh tests/win32/run-tests.sh build/windows -R net_test
run sh packaging/check-packages.sh build/linux build/windows build/windows-x86
# The installers under Wine: refusals, install, start from the Start menu, upgrades, removal;
# each also after the other processor's.
run env NDAS_IN_NETNS=1 sh tests/win32/installer-test.sh build/windows build/windows-x86
run env NDAS_IN_NETNS=1 sh tests/win32/installer-test.sh build/windows-x86 build/windows
run bash scripts/fuzz.sh 60

echo "runs: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
