#!/usr/bin/env bash
# Runs inside a fresh network namespace (see test.sh): builds every preset and runs every suite,
# side by side where they are independent, each suite in a network namespace of its own with
# only loopback (the suites bind the same 127.0.0.N:23 addresses; two in one namespace would
# meet). Builds go one after another, each with every processor, while the suites of the builds
# already done run beside them; how many suites run at once scales with the processors, one at
# a time on a machine with two.
# Each stage's output goes to a log of its own and is printed whole once the stage and every
# stage listed before it have ended, so the output reads the same however the stages interleave.
# A stage that exits 77 is a skip (the 32-bit suites on a machine that runs no 32-bit programs,
# the LAN suites without root), counted apart and printed with its reason. The Windows suites
# get their own Xvfb display and throwaway Wine prefix from tests/win32/run-tests.sh.
# Last line: "runs: N passed, N failed, N skipped" (CI reads it); the status is non-zero on any
# failure.
set -uo pipefail
cd "$(dirname "$0")/.."
ip link set lo up
ndas_root=$(pwd)
. scripts/wine-env.sh
export QT_QPA_PLATFORM=offscreen

cpus=$(nproc)
# CMake's own variable for the number of jobs, as on any CMake build; else one per processor.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$cpus}
# Suites at once: half the processors (a Wine suite keeps its server and its program busy), at
# least one, so a machine with two runs them one after another beside the builds.
slots=${NDAS_TEST_SLOTS:-$(( cpus / 2 > 0 ? cpus / 2 : 1 ))}
case $slots in '' | *[!0-9]* | 0) echo "test-offline.sh: NDAS_TEST_SLOTS must be a number above 0" >&2; exit 64 ;; esac

logs=$(mktemp -d /tmp/ndas-test.XXXXXX)
chmod 755 "$logs"

# The builds run as the user who started the test command through sudo, so the build trees stay
# theirs; the suites run as root (namespaces, the LAN's bridges).
as_builder() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    runuser -m -u "$SUDO_USER" -- "$@"
  else
    "$@"
  fi
}
build() {  # PRESET [TARGET]
  as_builder cmake --preset "$1" >/dev/null || return
  as_builder cmake --build --preset "$1" -j "$jobs" ${2:+--target "$2"}
}
# A namespace of its own with only loopback.
offline() { unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"; }
# CTest's record of every test, skipped ones with their output, for the summary's reasons.
junit() { echo "--output-junit $logs/$1.xml"; }

# The stages: NAME|KIND|DEPENDENCIES|COMMAND, in the order their logs are printed. KIND build
# runs in the one build lane; test in one of the slots. A stage starts once every stage it names
# has passed; if one failed, it is not run and counts as failed.
stages=(
  "build linux|build||build linux && build linux package"
  "build windows|build||build windows && build windows release"
  "build windows-x86|build||build windows-x86 && build windows-x86 release"
  "build asan|build||build asan"
  "build tsan|build||build tsan"
  "build fuzz|build||build fuzz"
  # The layer rules of README.md's layout, on every include (with the check's own self-check).
  "include rules|test||sh scripts/check-includes.sh"
  "linux suites|test|build linux|offline ctest --preset linux -j 2 $(junit linux)"
  "asan suites|test|build asan|offline ctest --preset asan -j 2 $(junit asan)"
  "tsan core suites|test|build tsan|offline ctest --preset tsan -L core -j 2 $(junit tsan)"
  "windows suites|test|build windows|offline env NDAS_IN_NETNS=1 sh tests/win32/run-tests.sh build/windows $(junit windows)"
  "windows-x86 suites|test|build windows-x86|offline env NDAS_IN_NETNS=1 sh tests/win32/run-tests.sh build/windows-x86 $(junit windows-x86)"
  # The program must not lean on the system's code page: the window suites once more in a
  # non-Russian locale.
  "windows window suites, en_US|test|build windows|offline env NDAS_IN_NETNS=1 NDAS_WINE_LOCALE=en_US.UTF-8 sh tests/win32/run-tests.sh build/windows -L gui $(junit windows-en)"
  # The search for players, in a LAN of network namespaces each suite builds for itself.
  "lan, linux|test|build linux|offline sh tests/lan/run-lan-tests.sh build/linux"
  "lan, windows|test|build linux,build windows|offline sh tests/lan/run-lan-tests.sh build/windows"
  # The connect through a handshake that loses its first packets, Winsock's path under Wine (the
  # Linux suite is a CTest entry of its own).
  "connect loss, windows|test|build windows|offline sh tests/net/connect-loss.sh sh tests/win32/run-tests.sh build/windows -R net_test $(junit connect-loss)"
  "packages|test|build linux,build windows,build windows-x86|offline sh packaging/check-packages.sh build/linux build/windows build/windows-x86"
  # The installers under Wine: refusals, install, start from the Start menu, upgrades, removal;
  # each also after the other processor's.
  "installers, 64 then 32|test|build windows,build windows-x86|offline env NDAS_IN_NETNS=1 sh tests/win32/installer-test.sh build/windows build/windows-x86"
  "installers, 32 then 64|test|build windows,build windows-x86|offline env NDAS_IN_NETNS=1 sh tests/win32/installer-test.sh build/windows-x86 build/windows"
  "fuzz|test|build fuzz|offline bash scripts/fuzz.sh 60"
)
count=${#stages[@]}
declare -a name kind deps cmd state pid
for i in "${!stages[@]}"; do
  IFS='|' read -r name[i] kind[i] deps[i] cmd[i] <<<"${stages[i]}"
  state[i]=waiting
done
index_of() { local j; for j in "${!name[@]}"; do [ "${name[j]}" = "$1" ] && { echo "$j"; return; }; done; }

# Job control gives every stage a process group of its own, so an interrupted run ends each
# stage's whole tree and nothing else.
set -m
stop() {
  trap - INT TERM
  for i in "${!pid[@]}"; do [ "${state[i]}" = running ] && kill -TERM -- "-${pid[i]}" 2>/dev/null; done
  wait
  echo "test-offline.sh: interrupted; the logs stay in $logs" >&2
  exit 130
}
trap stop INT TERM

launch() {  # INDEX
  local i=$1
  state[i]=running
  (
    start=$SECONDS
    eval "${cmd[i]}" </dev/null >"$logs/$i.log" 2>&1
    status=$?
    echo "$((SECONDS - start))" >"$logs/$i.time"
    echo "$status" >"$logs/$i.status"
  ) &
  pid[i]=$!
}

# Whether INDEX may start: ready, blocked (a dependency failed), or wait.
readiness() {
  local i=$1 d j
  local IFS=,
  for d in ${deps[i]}; do
    j=$(index_of "$d")
    case ${state[j]} in
      passed) ;;
      failed | blocked | skipped) echo "blocked:$d"; return ;;
      *) echo wait; return ;;
    esac
  done
  echo ready
}

passed=0 failed=0 skipped=0
printed=0
summary=()
# The reason beside a skip: the stage's own "skipped: ..." line.
skip_reason() { grep -m1 -o 'skipped: .*' "$logs/$1.log" | sed 's/^skipped: //'; }
# The tests CTest skipped in a stage, each with the reason its output gave.
ctest_skips() {  # JUNIT-FILE
  [ -f "$1" ] || return 0
  awk '
    /<testcase / { match($0, /name="[^"]*"/); test = substr($0, RSTART + 6, RLENGTH - 7); skip = 0; why = "" }
    /<skipped/ { skip = 1 }
    skip && why == "" && match($0, /skipped: .*/) { why = substr($0, RSTART + 9) }
    /<\/testcase>/ && skip { sub(/<\/system-out>.*/, "", why); print "   skipped test " test ": " (why == "" ? "(no reason given)" : why); skip = 0 }
  ' "$1"
}
report() {  # INDEX: prints the stage's log and counts it
  local i=$1 status time verdict
  status=$(cat "$logs/$i.status" 2>/dev/null)
  time=$(cat "$logs/$i.time" 2>/dev/null)
  case ${state[i]} in
    blocked)
      verdict="FAILED (not run: ${why[i]} failed)"
      ;;
    *)
      case $status in
        0) verdict=passed ;;
        77) verdict="skipped: $(skip_reason "$i")" ;;
        *) verdict="FAILED (exit $status)" ;;
      esac
      ;;
  esac
  if [ "${kind[i]}" = test ] || [ "${verdict#FAILED}" != "$verdict" ]; then
    case $verdict in
      passed) passed=$((passed + 1)) ;;
      skipped*) skipped=$((skipped + 1)) ;;
      *) failed=$((failed + 1)) ;;
    esac
  fi
  echo "== ${name[i]}"
  [ -f "$logs/$i.log" ] && cat "$logs/$i.log"
  local skips=""
  case ${cmd[i]} in *--output-junit*) skips=$(ctest_skips "$logs/$(sed 's/.*--output-junit [^ ]*\/\([^ /]*\)\.xml.*/\1/' <<<"${cmd[i]}").xml") ;; esac
  [ -n "$skips" ] && echo "$skips"
  if [ "${verdict#FAILED}" != "$verdict" ]; then
    echo "== FAILED: ${name[i]} ${verdict#FAILED }${time:+, after ${time} s}"
  else
    echo "== ${name[i]}: $verdict${time:+, ${time} s}"
  fi
  summary+=("$(printf '%-40s %6s  %s' "${name[i]}" "${time:--}${time:+ s}" "$verdict")")
  [ -n "$skips" ] && summary+=("$skips")
}

declare -a why
began=$SECONDS
while [ "$printed" -lt "$count" ]; do
  # Finished stages.
  for i in "${!name[@]}"; do
    if [ "${state[i]}" = running ] && [ -f "$logs/$i.status" ]; then
      wait "${pid[i]}" 2>/dev/null
      case $(cat "$logs/$i.status") in
        0) state[i]=passed ;;
        77) state[i]=skipped ;;
        *) state[i]=failed ;;
      esac
    fi
  done
  # Stages that can start, in the list's order.
  building=0 testing=0
  for i in "${!name[@]}"; do
    [ "${state[i]}" = running ] || continue
    if [ "${kind[i]}" = build ]; then building=$((building + 1)); else testing=$((testing + 1)); fi
  done
  for i in "${!name[@]}"; do
    [ "${state[i]}" = waiting ] || continue
    r=$(readiness "$i")
    case $r in
      blocked:*) state[i]=blocked; why[i]=${r#blocked:} ;;
      ready)
        if [ "${kind[i]}" = build ] && [ "$building" -eq 0 ]; then
          launch "$i"; building=1
        elif [ "${kind[i]}" = test ] && [ "$testing" -lt "$slots" ]; then
          launch "$i"; testing=$((testing + 1))
        fi
        ;;
    esac
  done
  # Logs in the list's order, each once it and all before it are over.
  while [ "$printed" -lt "$count" ] && case ${state[printed]} in waiting | running) false ;; *) true ;; esac; do
    report "$printed"
    printed=$((printed + 1))
  done
  [ "$printed" -lt "$count" ] || break
  # A look each second: a stage's status file is written as its last act.
  sleep 1
done

echo
echo "== stages (at most $slots suites at once, builds with $jobs jobs; $cpus processors), $((SECONDS - began)) s in all:"
printf '%s\n' "${summary[@]}"
rm -rf "$logs"
echo "runs: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
