#!/bin/sh
# The emulator's program refuses every address but one canonical 127.x address: exit code 1 and
# a line naming the address, before it listens anywhere. A spelling it took would make it wait
# for a client, so each run has a time limit.
# Usage: emulator-cli-test.sh PROGRAM... (the cross-build's emulator, such as wine, may come first)
set -u
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM..." >&2; exit 2; }
failed=0
for address in '127.0.0.01' '127.1' '0177.0.0.1' '2130706433' '127.0.0.1.5' ' 127.0.0.1' \
               '127.0.0.1 ' '0.0.0.0' 'localhost' '192.0.2.1' ''; do
  err=$(timeout 30 "$@" --address "$address" --port 0 2>&1 >/dev/null)
  code=$?
  if [ "$code" -ne 1 ]; then
    echo "FAIL: --address '$address': exit code $code, not 1; it said: $err"
    failed=$((failed + 1))
  elif ! printf '%s\n' "$err" | grep -qF "refusing to listen on '$address'"; then
    echo "FAIL: --address '$address': no refusal naming the address; it said: $err"
    failed=$((failed + 1))
  else
    echo "ok: --address '$address' refused"
  fi
done
[ "$failed" -eq 0 ] || { echo "$failed spellings not refused"; exit 1; }
echo "all 11 spellings refused"
