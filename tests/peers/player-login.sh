#!/bin/sh
# The login program the BusyBox telnetd peer runs on each connection's pty: asks "login:" and
# "Password:", then plays the player's root shell with fake module commands (nothing real runs).
# The expected password comes from PLAYER_PASSWORD (default "qxv"); telnetd passes it on.

expected=${PLAYER_PASSWORD-qxv}
tty=false
[ -t 0 ] && tty=true

# As a real login: a refused password gets "Login incorrect" and the login prompt again, three
# tries in all.
tries=0
while :; do
  printf 'player login: '
  IFS= read -r name || exit 1
  printf 'Password: '
  # The password is not echoed, as a real login does it.
  $tty && stty -echo
  IFS= read -r password || exit 1
  $tty && stty echo
  printf '\n'
  # A telnet client may leave a CR or NUL at the line's end; they are not part of the answers.
  name=$(printf '%s' "$name" | tr -d '\r\000')
  password=$(printf '%s' "$password" | tr -d '\r\000')
  [ "$name" = root ] && [ "$password" = "$expected" ] && break
  printf 'Login incorrect\n\n'
  tries=$((tries + 1))
  [ $tries -lt 3 ] || exit 1
done

while printf '\n[root]:~# ' && IFS= read -r line; do
  line=$(printf '%s' "$line" | tr -d '\r\000')
  case $line in
    '') ;;
    /sbin/rmmod\ *) ;;  # a successful rmmod prints nothing
    /sbin/insmod\ *) printf 'Using /lib/modules/2.4.22-em86xx/%s\n' "${line#/sbin/insmod }" ;;
    lsmod)
      printf 'Module                  Size  Used by    Tainted: P\n'
      printf 'ndas_emu               51488   0  (unused)\n'
      printf 'ndas_core             296032   0  [ndas_emu]\n'
      printf 'ndas_sal               42784   0  [ndas_emu ndas_core]\n'
      ;;
    exit) exit 0 ;;
    *) printf 'sh: %s: not found\n' "$line" ;;
  esac
done
