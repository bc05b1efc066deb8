#!/bin/sh
# Runs a command with BusyBox telnetd serving the player's dialogue on ADDRESS:23, then stops it.
#
#   sh with-busybox.sh ADDRESS -- COMMAND [ARG...]
#
# ADDRESS must be a 127.x.x.x address. telnetd runs player-login.sh (beside this script) on a pty
# for each connection; COMMAND gets NDAS_BUSYBOX_ADDRESS=ADDRESS in its environment, and the
# password the peer expects is PLAYER_PASSWORD (default "qxv"), or PLAYER_PASSWORD_ESCAPED as
# printf(1) escapes for bytes an environment set from CMake cannot carry as they stand (\377 is
# the CP1251 byte of "я"); COMMAND then sees it as PLAYER_PASSWORD too. The exit status is COMMAND's
# (or 2 for bad arguments, 3 when telnetd does not come up). Unless NDAS_BUSYBOX_NETNS=0, and
# when it can, the whole run moves into a fresh network namespace with only loopback, so the
# address never meets another test's. From CTest:
#   add_test(NAME x COMMAND sh ${PROJECT_SOURCE_DIR}/tests/peers/with-busybox.sh 127.0.0.N --
#            $<TARGET_FILE:test> --gtest_filter=...)
# Under the windows preset put ${CMAKE_CROSSCOMPILING_EMULATOR} (wine) before the target file.
set -u

usage() { echo "usage: with-busybox.sh 127.0.0.N -- COMMAND [ARG...]" >&2; exit 2; }
[ $# -ge 3 ] && [ "$2" = "--" ] || usage
address=$1
case $address in
  127.*.*.*) ;;
  *) echo "with-busybox.sh: refusing $address: only 127.x.x.x loopback addresses" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)

if [ "${NDAS_BUSYBOX_NETNS-1}" = 1 ] && [ -z "${NDAS_BUSYBOX_IN_NETNS-}" ] &&
   unshare -n true 2>/dev/null; then
  NDAS_BUSYBOX_IN_NETNS=1 exec unshare -n sh -c 'ip link set lo up && exec sh "$0" "$@"' \
    "$here/with-busybox.sh" "$@"
fi
shift 2

if [ -n "${PLAYER_PASSWORD_ESCAPED-}" ]; then
  PLAYER_PASSWORD=$(printf "$PLAYER_PASSWORD_ESCAPED")
  export PLAYER_PASSWORD
fi

busybox=$(command -v busybox) || { echo "with-busybox.sh: busybox not found" >&2; exit 3; }
issue=$(mktemp)
printf '\nLinux 2.4.22-em86xx (player)\n\n' > "$issue"

# The listening socket as /proc/net/tcp shows it: address in host byte order, port 23, LISTEN.
hex=$(echo "$address" | awk -F. '{ printf "%02X%02X%02X%02X:0017", $4, $3, $2, $1 }')
listening() { grep -q " $hex 00000000:0000 0A " /proc/net/tcp; }

if listening; then
  echo "with-busybox.sh: $address:23 is already taken" >&2
  rm -f "$issue"
  exit 3
fi

PLAYER_PASSWORD=${PLAYER_PASSWORD-qxv} "$busybox" telnetd -F -K -b "$address:23" \
  -l "$here/player-login.sh" -f "$issue" &
telnetd=$!

tries=0
until listening; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $telnetd 2>/dev/null; then
    echo "with-busybox.sh: telnetd did not come up on $address:23" >&2
    kill $telnetd 2>/dev/null
    rm -f "$issue"
    exit 3
  fi
  sleep 0.05
done

NDAS_BUSYBOX_ADDRESS=$address "$@"
status=$?

kill $telnetd 2>/dev/null
wait $telnetd 2>/dev/null
rm -f "$issue"
exit $status
