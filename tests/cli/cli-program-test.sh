#!/bin/sh
# The real console program from outside: its exit statuses, what it prints (UTF-8 when
# redirected), a full session against the real emulator program, and never the password.
#   sh cli-program-test.sh [RUNNER] CLI EMULATOR      (RUNNER: wine for the Windows build)
# Needs root (port 23) in a network namespace with only loopback.
set -u
if [ $# -eq 3 ]; then run=$1; shift; else run=""; fi
cli=$1 emulator=$2
work=$(mktemp -d)
trap 'kill $emu 2>/dev/null; rm -rf "$work"' EXIT
emu=""
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect STATUS ARG...: runs the program, its output in $work/out and $work/err.
expect() {
  want=$1; shift
  $run "$cli" "$@" > "$work/out" 2> "$work/err" < /dev/null
  got=$?
  [ "$got" = "$want" ] || { fail "'$*' exited $got, not $want"; cat "$work/out" "$work/err"; }
}

expect 0 --version
grep -q '^ndas-restart-cli [0-9][0-9.]*' "$work/out" || fail "--version printed: $(cat "$work/out")"
expect 64
grep -q 'Не указан адрес плеера' "$work/err" || fail "no usage error in UTF-8: $(cat "$work/err")"
expect 64 --no-such-option 127.0.4.40
expect 2 127.0.4.41   # nobody listens there
grep -q 'Соединение с плеером не установлено' "$work/out" || fail "no failure line in UTF-8: $(cat "$work/out")"
grep -q 'порт 23 закрыт' "$work/out" || fail "no cause line: $(cat "$work/out")"

# A whole restart against the emulator program, once it listens on 127.0.4.42:23.
printf 'Password=pw-cli-42\r\n' > "$work/settings.ini"
$run "$emulator" --address 127.0.4.42 --password pw-cli-42 > "$work/emu" 2>&1 &
emu=$!
tries=0
until grep -q ' 2A04007F:0017 00000000:0000 0A ' /proc/net/tcp; do
  tries=$((tries + 1))
  [ $tries -le 200 ] && kill -0 $emu 2>/dev/null || { fail "the emulator did not come up"; cat "$work/emu"; exit 1; }
  sleep 0.05
done
expect 0 --settings "$work/settings.ini" 127.0.4.42
grep -q 'NDAS в плеере перегружен' "$work/out" || fail "no completion line: $(cat "$work/out")"
grep -q 'pw-cli-42' "$work/out" "$work/err" && fail "the password was printed"
wait $emu 2>/dev/null

[ $failed = 0 ] && echo "cli program: all checks passed"
exit $failed
