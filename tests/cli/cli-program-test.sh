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

# --find searches every network there is: anywhere but a namespace with loopback alone it would
# dial a real one, so it does not start there.
for dev in $(ip -o link show | cut -d: -f2 | cut -d@ -f1); do
  [ "$dev" = lo ] && continue
  echo "FAIL: a network besides loopback is here ($dev): run this inside 'unshare -n'"
  exit 1
done

# expect STATUS ARG...: runs the program, its output in $work/out (or $out) and $work/err.
expect() {
  want=$1; shift
  $run "$cli" "$@" > "${out:-$work/out}" 2> "$work/err" < /dev/null
  got=$?
  [ "$got" = "$want" ] || { fail "'$*' exited $got, not $want"; cat "$work/out" "$work/err"; }
}

expect 0 --version
grep -q '^ndas-restart-cli [0-9][0-9.]*' "$work/out" || fail "--version printed: $(cat "$work/out")"
expect 64
grep -q 'Не указан адрес плеера' "$work/err" || fail "no usage error in UTF-8: $(cat "$work/err")"
# Every line on standard error starts with the program's name.
tr -d '\r' < "$work/err" | grep -v '^ndas-restart-cli: ' && fail "an error line without the program's name"
# --help fits a terminal of 80 columns.
expect 0 --help
[ "$(tr -d '\r' < "$work/out" | LC_ALL=C.UTF-8 wc -L)" -le 80 ] || fail "--help is wider than 80 columns"
expect 64 --no-such-option 127.0.4.40
expect 2 127.0.4.41   # nobody listens there
grep -q 'Соединение с плеером не установлено' "$work/out" || fail "no failure line in UTF-8: $(cat "$work/out")"
grep -q 'порт 23 закрыт' "$work/out" || fail "no cause line: $(cat "$work/out")"
# --find with loopback alone: no network to search, said on standard error, nothing on output.
expect 2 --find
[ ! -s "$work/out" ] || fail "--find printed on standard output: $(cat "$work/out")"
grep -q 'Этот компьютер не подключен к сети' "$work/err" || fail "--find without a network: $(cat "$work/err")"
expect 64 --find 127.0.4.40

printf 'Password=pw-cli-42\r\n' > "$work/settings.ini"
chmod 600 "$work/settings.ini"
# A named settings file that is not there is a wrong call, said with its path.
expect 64 --settings "$work/nowhere.ini" 127.0.4.40
grep -q 'nowhere.ini: такого файла нет' "$work/err" || fail "a missing settings file: $(cat "$work/err")"
# serve ADDRESS [EMULATOR OPTIONS...]: the emulator program on ADDRESS:23, once it listens; what
# it was sent goes to $work/emu.
serve() {
  address=$1; shift
  $run "$emulator" --address "$address" --password pw-cli-42 "$@" > "$work/emu" 2>&1 &
  emu=$!
  hex=$(echo "$address" | awk -F. '{ printf "%02X%02X%02X%02X", $4, $3, $2, $1 }')
  tries=0
  until grep -q " $hex:0017 00000000:0000 0A " /proc/net/tcp; do
    tries=$((tries + 1))
    [ $tries -le 200 ] && kill -0 $emu 2>/dev/null || { fail "the emulator did not come up"; cat "$work/emu"; exit 1; }
    sleep 0.05
  done
}
# The player got the user name, the password and the whole script, and no other line: the
# session ran to its end whatever became of the program's output.
printf '%s\\r\\n\n' root pw-cli-42 '/sbin/rmmod ndas_emu' '/sbin/rmmod ndas_core' '/sbin/rmmod ndas_sal' \
  '/sbin/insmod ndas_sal.o' '/sbin/insmod ndas_core.o' '/sbin/insmod ndas_emu.o' lsmod exit > "$work/dialogue"
script_done() {
  wait $emu 2>/dev/null
  tr -d '\r' < "$work/emu" | grep -v -e '^\\xFF' -e '^player-emulator: ' > "$work/lines"
  cmp -s "$work/lines" "$work/dialogue" || { fail "$1: the player did not get the dialogue"; cat "$work/emu"; }
}

# A whole restart against the emulator program.
serve 127.0.4.42
expect 0 --settings="$work/settings.ini" 127.0.4.42
grep -q 'NDAS в плеере перегружен' "$work/out" || fail "no completion line: $(cat "$work/out")"
grep -q 'pw-cli-42' "$work/out" "$work/err" && fail "the password was printed"
script_done "a whole restart"

# Output that fails never cuts a session short. A reader that leaves after one line:
serve 127.0.4.43
( $run "$cli" --settings "$work/settings.ini" 127.0.4.43 2> "$work/err"; echo $? > "$work/status" ) | head -n 1 > /dev/null
[ "$(cat "$work/status")" = 0 ] || fail "| head -n 1: exited $(cat "$work/status"), not 0"
script_done "| head -n 1"
# A full disk:
serve 127.0.4.44
out=/dev/full expect 0 --settings "$work/settings.ini" 127.0.4.44
script_done "> /dev/full"
grep -q 'вывод не удалось записать' "$work/err" || fail "> /dev/full: nothing said on standard error: $(cat "$work/err")"
# A pipe that is full already and never read: the session still ends, and so does the program.
serve 127.0.4.45
mkfifo "$work/fifo"
sleep 60 < "$work/fifo" &
reader=$!
( head -c 65536 /dev/zero; $run "$cli" --settings "$work/settings.ini" 127.0.4.45 2> /dev/null; echo $? > "$work/status" ) > "$work/fifo" &
writer=$!
script_done "a full pipe"
tries=0
while [ ! -s "$work/status" ] && [ $tries -lt 300 ]; do tries=$((tries + 1)); sleep 0.1; done
[ "$(cat "$work/status")" = 0 ] || fail "a full pipe: exited '$(cat "$work/status")', not 0"
kill $reader $writer 2>/dev/null
wait $reader $writer 2>/dev/null
# Standard output closed: the socket must not take its place.
serve 127.0.4.46
$run "$cli" --settings "$work/settings.ini" 127.0.4.46 >&- 2> "$work/err" < /dev/null
[ $? = 0 ] || fail ">&-: not restarted: $(cat "$work/err")"
script_done ">&-"
grep -q 'pw-cli-42' "$work/emu" || fail ">&-: the player did not get the password"
grep -q 'NDAS' "$work/emu" && fail ">&-: a log line went to the player"

# Windows' way of asking for help, and its other spelling: the usage, never an address.
for ask in '/?' '-?'; do
  expect 0 "$ask"
  head -n 1 "$work/out" | grep -q '^Использование: ndas-restart-cli' || fail "$ask printed: $(cat "$work/out" "$work/err")"
done

# The addresses given win over the settings file's Address=: the kept player (served) is not
# contacted, and the given ones nobody answers at are told so, never as restarted.
printf 'Password=pw-cli-42\r\nAddress=127.0.4.49\r\n' > "$work/kept.ini"
serve 127.0.4.49
expect 2 --settings "$work/kept.ini" 127.0.4.38 127.0.4.39
grep -q 'перегружен' "$work/out" && fail "a player nobody answers at was told restarted: $(cat "$work/out")"
[ "$(grep -c '^127.0.4.3[89]: Плеер отказал в соединении' "$work/out")" = 2 ] || fail "the given addresses were not the ones tried: $(cat "$work/out")"
kill $emu 2>/dev/null
wait $emu 2>/dev/null
grep -v '^player-emulator: ' "$work/emu" | grep -q . && fail "the kept player was contacted: $(cat "$work/emu")"

# --quiet, for cron: one outcome line, and a failure on standard error too.
serve 127.0.4.49
expect 0 --quiet --settings "$work/settings.ini" 127.0.4.49
[ "$(tr -d '\r' < "$work/out")" = 'NDAS в плеере перегружен . . .' ] || fail "--quiet printed: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--quiet restart wrote on standard error: $(cat "$work/err")"
script_done "--quiet"
expect 2 --quiet --settings "$work/settings.ini" 127.0.4.41
[ "$(wc -l < "$work/out")" = 1 ] || fail "--quiet failure printed: $(cat "$work/out")"
tr -d '\r' < "$work/err" | grep -q '^ndas-restart-cli: 127.0.4.41: Соединение с плеером не установлено' ||
  fail "--quiet failure not on standard error: $(cat "$work/err")"

# The settings folder (Linux): a relative XDG_CONFIG_HOME is ignored for ~/.config, and a file
# others may read is warned of once.
if [ -z "$run" ]; then
  mkdir -p "$work/home/.config/ndas-restart" "$work/rel/ndas-restart"
  printf 'Address=127.0.4.50\n' > "$work/home/.config/ndas-restart/settings.ini"
  printf 'Address=127.0.4.51\n' > "$work/rel/ndas-restart/settings.ini"
  chmod 600 "$work/home/.config/ndas-restart/settings.ini"
  whole=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
  (cd "$work" && HOME="$work/home" XDG_CONFIG_HOME=rel "$whole" --quiet > "$work/out" 2> "$work/err" < /dev/null)
  grep -q '^ndas-restart-cli: 127.0.4.50: ' "$work/err" || fail "a relative XDG_CONFIG_HOME was used: $(cat "$work/err")"
  chmod 644 "$work/home/.config/ndas-restart/settings.ini"
  HOME="$work/home" XDG_CONFIG_HOME='' "$cli" 127.0.4.41 > "$work/out" 2> "$work/err" < /dev/null
  [ "$(grep -c 'могут читать другие пользователи' "$work/err")" = 1 ] || fail "a readable settings file: $(cat "$work/err")"
fi

# Help and version that could not be written are a failure.
out=/dev/full expect 74 --help
out=/dev/full expect 74 --version

# Arguments as the system gives them, and each player once.
expect 2 127.0.4.47 плеер 127.0.4.47
grep -q '^плеер: ' "$work/out" || fail "the Cyrillic argument does not head its lines: $(cat "$work/out")"
[ "$(grep -c '^127.0.4.47: Соединение с плеером не установлено' "$work/out")" = 1 ] || fail "127.0.4.47 given twice ran twice: $(cat "$work/out")"
tr -d '\r' < "$work/err" | grep -q 'Адрес указан дважды.*: 127.0.4.47$' || fail "no word of the address given twice: $(cat "$work/err")"

# More players than descriptors: each session lets go of its socket as it ends, and no more run
# at once than the system allows, so all 1100 get their true outcome (nobody listens there).
if [ -z "$run" ]; then
  addresses=$(awk 'BEGIN { for (i = 0; i < 1100; i++) printf "127.0.%d.%d ", 100 + int(i / 250), 1 + i % 250 }')
  # shellcheck disable=SC2086
  (ulimit -n 1024 && exec "$cli" $addresses > "$work/out" 2> "$work/err" < /dev/null)
  status=$?
  [ $status = 2 ] || fail "1100 players: exited $status, not 2"
  refused=$(grep -c ': Плеер отказал в соединении' "$work/out")
  [ "$refused" = 1100 ] || fail "1100 players: $refused refused, not 1100: $(grep -v 'отказал\|не установлено\|^127[0-9.]*: --' "$work/out" | head -n 3)"
fi

# A real SIGINT or SIGTERM while the player says nothing yet: the run ends at once with the
# shell's status for the signal, long before the silence limit. (Wine takes no POSIX signal.)
if [ -z "$run" ]; then
  for pair in "INT 130" "TERM 143"; do
    set -- $pair
    serve 127.0.4.48 --fault silence
    "$cli" --settings "$work/settings.ini" 127.0.4.48 > "$work/out" 2> "$work/err" < /dev/null &
    pid=$!
    tries=0
    until grep -q ' 3004007F:0017 [0-9A-F:]* 01 ' /proc/net/tcp; do
      tries=$((tries + 1))
      [ $tries -le 200 ] || { fail "SIG$1: the program did not connect"; break; }
      sleep 0.05
    done
    kill -s "$1" $pid
    tries=0
    while kill -0 $pid 2>/dev/null && [ $tries -lt 100 ]; do tries=$((tries + 1)); sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
      fail "SIG$1: the program still runs 10 s later"
      kill -9 $pid
    fi
    wait $pid
    status=$?
    [ $status = "$2" ] || fail "SIG$1: exited $status, not $2"
    kill $emu 2>/dev/null
    wait $emu 2>/dev/null
  done
fi

[ $failed = 0 ] && echo "cli program: all checks passed"
exit $failed
