#!/bin/sh
# Runs the dpi suite at 96, 120, 144 and 192 dpi in two throwaway Wine prefixes: a fresh one,
# which has only the scalable faces fontconfig lends Wine, and one with fonts-wine's bitmap faces
# linked in, as run-tests.sh does. Wine reads the dpi (LogPixels) when its server starts, so one
# prefix of each kind serves all four: the value is set, the server stopped, the suite run.
# Usage: run-dpi-tests.sh WINE SUITE.exe    (on an X display; run-tests.sh gives one)
set -eu
wine=$1
suite=$2
[ -n "${DISPLAY:-}" ] || { echo "run-dpi-tests.sh: no X display (run it through tests/win32/run-tests.sh)" >&2; exit 1; }
export WINEDEBUG=-all

root=$(mktemp -d /tmp/ndas-dpi.XXXXXX)
# A step that fails shows what it printed and ends the suite with its name.
step() {
  "$@" >"$root/step.log" 2>&1 || {
    cat "$root/step.log" >&2
    echo "run-dpi-tests.sh: failed: $*" >&2
    exit 1
  }
}
cleanup() {
  for prefix in "$root"/*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  rm -rf "$root"
}
trap cleanup EXIT

failed=0
for faces in fresh bitmap; do
  export WINEPREFIX="$root/$faces"
  mkdir "$WINEPREFIX"
  start=$(date +%s)
  step wineboot -i
  if [ "$faces" = bitmap ]; then
    [ -d /usr/share/wine/fonts ] || { echo "run-dpi-tests.sh: no /usr/share/wine/fonts (fonts-wine)" >&2; exit 1; }
    ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  echo "prefix $faces: made in $(( $(date +%s) - start )) s"
  for dpi in 96 120 144 192; do
    start=$(date +%s)
    step "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    wineserver -k 2>/dev/null || true
    step wineserver -w
    echo "== $dpi dpi, $faces prefix"
    "$wine" "$suite" --dpi="$dpi" --faces="$faces" || failed=1
    echo "== $dpi dpi, $faces prefix: $(( $(date +%s) - start )) s"
  done
  wineserver -k 2>/dev/null || true
done
exit "$failed"
