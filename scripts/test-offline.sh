#!/usr/bin/env bash
# Runs inside a fresh network namespace (see test.sh): brings loopback up and runs every suite.
# The Qt suites draw offscreen; the Windows suites get their own Xvfb display and a throwaway
# Wine prefix from tests/win32/run-tests.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
ip link set lo up

passed=0 failed=0
run() {
  echo "== $*"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

export QT_QPA_PLATFORM=offscreen
run ctest --preset linux -j 2
run ctest --preset asan -j 2
run ctest --preset tsan -L core -j 2
run env NDAS_IN_NETNS=1 sh tests/win32/run-tests.sh build/windows
run env NDAS_IN_NETNS=1 sh tests/win32/run-tests.sh build/windows-x86
run sh packaging/check-packages.sh build/linux build/windows build/windows-x86
run bash scripts/fuzz.sh 60

echo "runs: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
