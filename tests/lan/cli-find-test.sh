#!/bin/sh
# ndas-restart-cli --find in the LAN of lan.sh, for one layout (one, several, none), with the
# extra hosts of run-lan-tests.sh (banner: a second player behind a long banner; router: a
# router asking for a login beside the player), or the restart of the player picked from the
# list (restart), or layout one at ulimit -n 64, soft and hard (fewest-descriptors), or the
# list cut short by its reader (head: a second player slower to its prompt beside the first).
# Run by run-lan-tests.sh only.
# Usage: cli-find-test.sh [RUNNER] PROGRAM one|several|none|banner|router|restart|fewest-descriptors|head
#        (RUNNER: wine for the Windows build, whose lines end in CR LF)
set -u
if [ $# -eq 3 ]; then run=$1; shift; else run=""; fi
cli=$1 layout=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No settings file of the machine's own: the default password, no kept address.
export XDG_CONFIG_HOME="$work/config" HOME="$work"
failures=0
fail() { echo "cli-find-test ($layout): $*"; failures=$((failures + 1)); }
tab=$(printf '\t')

# The players' lines come as each answers: compared in address order.
find_players() {
  $run "$cli" --find >"$work/found" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/found" | sort -t . -k 1,1n -k 2,2n -k 3,3n -k 4,4n >"$work/out"
}

case $layout in
  one | several | none | banner | router)
    find_players
    case $layout in
      one) want="192.0.2.77${tab}player login:" networks=192.0.2.0/24 want_status=0 ;;
      banner)
        want="192.0.2.77${tab}player login:
192.0.2.88${tab}player login:" networks=192.0.2.0/24 want_status=0 ;;
      # The attribute that opens the router's line is dropped, as the session's log drops it;
      # the tab and escape sequences inside it come out as visible codes: one tab a line.
      router)
        want="192.0.2.60${tab}Test\\x09router \\x1B[1mRouter\\x1B[0m login:
192.0.2.77${tab}player login:" networks=192.0.2.0/24 want_status=0 ;;
      several)
        want="192.0.2.77${tab}player login:
198.51.100.77${tab}player login:" networks="192.0.2.0/24, 198.51.100.0/24" want_status=0 ;;
      none) want="" networks=192.0.2.0/24 want_status=2 ;;
    esac
    [ "$status" -eq "$want_status" ] || fail "status $status, not $want_status"
    [ "$(cat "$work/out")" = "$want" ] || fail "standard output: $(cat "$work/out")"
    grep -qF "Ищу плеер в сетях этого компьютера ($networks)" "$work/err" || fail "no progress line: $(cat "$work/err")"
    if [ "$layout" = none ]; then
      grep -qF "Никто в сетях $networks не отвечает на порту 23 как плеер" "$work/err" || fail "no verdict: $(cat "$work/err")"
      grep -qF "Плеер в беспроводной или загруженной сети мог не расслышать вызов: запустите поиск еще раз (ndas-restart-cli --find)." \
        "$work/err" || fail "no word on a missed call: $(cat "$work/err")"
    else
      ! grep -q "Никто" "$work/err" || fail "a verdict of none beside players: $(cat "$work/err")"
    fi
    [ "$(cut -f3 "$work/out" | tr -d '\n')" = "" ] || fail "a tab inside a prompt: $(cat "$work/out")"
    # A list that cannot be written is no list.
    if [ "$want_status" -eq 0 ] && [ -w /dev/full ]; then
      $run "$cli" --find >/dev/full 2>"$work/err"
      status=$?
      [ "$status" -eq 74 ] || fail "--find >/dev/full: status $status, not 74"
      # Said as the list's failure, not the sessions'.
      [ "$(tr -d '\r' <"$work/err" | grep -v 'Ищу плеер')" = "ndas-restart-cli: список найденных плееров не удалось вывести (ошибка записи, например диск полон)." ] ||
        fail "--find >/dev/full: standard error: $(cat "$work/err")"
    fi
    # An address beside --find is a wrong call.
    $run "$cli" --find 192.0.2.77 >"$work/out" 2>"$work/err"
    [ $? -eq 64 ] || fail "--find with an address is no usage error"
    [ ! -s "$work/out" ] || fail "a wrong call printed on standard output"
    ;;
  fewest-descriptors)
    # It ends (a bound far beyond its goal: the goal is the benchmark's), says why it is slower,
    # and lists the player.
    timeout 120 sh -c 'ulimit -n 64 && exec "$0" --find' "$cli" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "status $status, not 0: $(cat "$work/err")"
    [ "$(cat "$work/out")" = "192.0.2.77${tab}player login:" ] || fail "standard output: $(cat "$work/out")"
    grep -qF "Поиск идет медленнее обычного из-за предела системы на число открытых файлов. Чтобы искать быстрее, поднимите предел перед запуском программы, например командой ulimit -n 4096." \
      "$work/err" || fail "no word on the limit: $(cat "$work/err")"
    ;;
  head)
    # Both players listed when the list is read to its end.
    find_players
    [ "$status" -eq 0 ] || fail "status $status, not 0: $(cat "$work/err")"
    [ "$(cat "$work/out")" = "192.0.2.77${tab}player login:
192.0.2.78${tab}player login:" ] || fail "standard output: $(cat "$work/out")"
    # The README's own `--find | head -n 1` in a pipefail script: the reader that has its line
    # and goes is an ordinary end, the search's own status (a player found), and standard error
    # holds the progress line alone.
    bash -c 'set -o pipefail; $1 "$2" --find 2>"$3" | head -n 1 >"$4"' sh "$run" "$cli" "$work/err" "$work/out"
    status=$?
    [ "$status" -eq 0 ] || fail "| head -n 1 under pipefail: status $status, not 0: $(cat "$work/err")"
    [ "$(tr -d '\r' <"$work/out")" = "192.0.2.77${tab}player login:" ] || fail "| head -n 1: $(cat "$work/out")"
    [ "$(tr -d '\r' <"$work/err")" = "ndas-restart-cli: Ищу плеер в сетях этого компьютера (192.0.2.0/24) . . ." ] ||
      fail "| head -n 1: standard error: $(cat "$work/err")"
    # A reader gone before any line: the search goes on to its own verdict, a player found.
    ( $run "$cli" --find 2>"$work/err"; echo $? >"$work/status" ) | true
    [ "$(cat "$work/status")" = 0 ] || fail "| true: status $(cat "$work/status"), not 0: $(cat "$work/err")"
    [ "$(tr -d '\r' <"$work/err")" = "ndas-restart-cli: Ищу плеер в сетях этого компьютера (192.0.2.0/24) . . ." ] ||
      fail "| true: standard error: $(cat "$work/err")"
    ;;
  restart)
    # The player picked from the list by its prompt, as the README shows.
    # shellcheck disable=SC2046
    "$cli" $("$cli" --find | grep -F "${tab}player login:" | head -n 1 | cut -f1) >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "restart status $status: $(cat "$work/out" "$work/err")"
    grep -qF "NDAS в плеере перегружен" "$work/out" || fail "no restart: $(cat "$work/out")"
    # The address the user keeps, when none is given.
    mkdir -p "$work/config/ndas-restart"
    printf 'Address = 192.0.2.77\r\n' >"$work/config/ndas-restart/settings.ini"
    "$cli" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "kept address: status $status: $(cat "$work/out" "$work/err")"
    grep -qF "NDAS в плеере перегружен" "$work/out" || fail "kept address: no restart: $(cat "$work/out")"
    ;;
esac
[ "$failures" -eq 0 ]
