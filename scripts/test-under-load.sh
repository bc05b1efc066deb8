#!/usr/bin/env bash
# Runs every suite of every preset (linux, asan, tsan core, windows and windows-x86 under Wine)
# ROUNDS times while both processors are kept busy, inside a network namespace with only
# loopback, and lists each test that failed at least once with its output. Finds the tests that
# pass only on an idle machine.
#
#   bash scripts/test-under-load.sh [ROUNDS]     (default 5; as root or with sudo)
#
# Expects the presets built (scripts/test.sh builds them). Not part of CI.
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
case $rounds in '' | *[!0-9]* | 0) echo "usage: test-under-load.sh [ROUNDS > 0]" >&2; exit 64 ;; esac

if [ -z "${NDAS_IN_NETNS:-}" ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  exec $SUDO unshare -n env NDAS_IN_NETNS=1 bash "$0" "$rounds"
fi
ip link set lo up
# One probe for the whole run: the Windows runner takes its answer from the environment.
ndas_root=$(pwd)
. scripts/wine-env.sh

for dir in build/linux build/asan build/tsan build/windows build/windows-x86; do
  [ -d "$dir" ] || { echo "test-under-load.sh: $dir is missing; run scripts/test.sh first" >&2; exit 1; }
done

# One busy loop per processor, ended with the script however it ends.
load=()
for _ in $(seq "$(nproc)"); do
  yes > /dev/null &
  load+=($!)
done
logs=$(mktemp -d /tmp/ndas-load.XXXXXX)
trap 'kill "${load[@]}" 2>/dev/null; rm -rf "$logs"' EXIT

export QT_QPA_PLATFORM=offscreen
suites=(
  "linux|ctest --preset linux -j 2 --output-on-failure"
  "asan|ctest --preset asan -j 2 --output-on-failure"
  "tsan|ctest --preset tsan -L core -j 2 --output-on-failure"
  "windows|sh tests/win32/run-tests.sh build/windows -j 2"
  "windows-x86|sh tests/win32/run-tests.sh build/windows-x86 -j 2"
)

# ctest prints "N/M Test #K: name ....   Passed" per test; the failures are the other verdicts.
passed=0 failed=0 skipped=0
declare -A failures=()
for round in $(seq "$rounds"); do
  for suite in "${suites[@]}"; do
    name=${suite%%|*}
    command=${suite#*|}
    log="$logs/$name-$round.log"
    echo "== round $round/$rounds: $name"
    $command > "$log" 2>&1
    status=$?
    # The runner skips the 32-bit suites where this machine runs no 32-bit programs: each of
    # their tests counts as skipped.
    if [ $status -eq 77 ]; then
      cat "$log"
      skipped=$((skipped + $(ctest --test-dir "build/$name" -N | sed -n 's/^Total Tests: //p')))
      continue
    fi
    # A run that failed without naming a failed test (it did not start, or crashed) counts too.
    if [ $status -ne 0 ] && ! grep -qE 'Test +#[0-9]+: .*(Failed|Timeout|Exception|Not Run|SEGFAULT|Child aborted)' "$log"; then
      failed=$((failed + 1))
      failures["$name/(the run itself, exit $status)"]+="$log "
    fi
    while read -r test verdict; do
      if [ "$verdict" = Passed ]; then
        passed=$((passed + 1))
      elif [ "$verdict" = Skipped ]; then
        # A suite that is not where it can run (the Win32 LAN suite outside its LAN) says so.
        skipped=$((skipped + 1))
      else
        failed=$((failed + 1))
        failures["$name/$test"]+="$log "
      fi
    done < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*\** *\([A-Za-z]*\).*/\1 \2/p' "$log")
  done
done

for key in "${!failures[@]}"; do
  echo
  echo "== failed: $key (in: ${failures[$key]})"
  for log in ${failures[$key]}; do
    test=${key#*/}
    # ctest prints a failed test's output right after its verdict line, up to the next test.
    awk -v t="$test" 'show && (/^ *Start +[0-9]+:/ || /Test +#[0-9]+:/) { exit }
      $0 ~ ("Test +#[0-9]+: " t " ") { show = 1 } show { print }' "$log" | tail -n 80
  done
done
echo
echo "under load, $rounds rounds: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
