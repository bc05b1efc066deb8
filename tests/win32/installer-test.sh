#!/bin/sh
# The Windows installer under Wine, as a user would meet it: a silent install into a throwaway
# Wine prefix puts both programs, LICENSE.txt and README.txt under Program Files, the Start-menu
# entry and the Add/Remove Programs entry with the version; the Start-menu entry starts the
# window; a silent uninstall leaves the prefix's files and that registry key as they were.
# Nothing reaches this machine's own menus: Wine's menu builder is off and HOME is throwaway too.
# A 32-bit build on a machine that runs no 32-bit programs is skipped (exit status 77).
# It runs in a UTF-8 locale of its own whatever the caller's: under the C locale Wine cannot make
# a file with a Cyrillic name, such as the Start-menu entry.
#   sh tests/win32/installer-test.sh BUILD_DIR     (as root: it makes its own network namespace)
set -u
build=${1:?build dir, e.g. build/windows}
if [ "${NDAS_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env NDAS_IN_NETNS=1 sh "$0" "$@"
fi
ndas_root=$(cd "$(dirname "$0")/../.." && pwd)
. "$ndas_root/scripts/wine-env.sh"
unset LANGUAGE
export LC_ALL=C.UTF-8
failed=0
fail() { echo "FAIL: $*"; failed=1; }

version=$(sed -n 's/^inline constexpr std::string_view kProgramVersion = "\(.*\)";/\1/p' "$build/generated/app/version.h")
if grep -q '^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*i686-' "$build/CMakeCache.txt"; then
  arch=win32 programs="Program Files (x86)" view=/reg:32
  if [ "$NDAS_WINE_32BIT" = 0 ]; then
    echo "skipped: the 32-bit installer ($build): $NDAS_WINE_NO_32BIT_WHY"
    exit 77
  fi
else
  arch=win64 programs="Program Files" view=/reg:64
fi
installer=$(cd "$build" && pwd)/ndas-restart-$version-$arch-setup.exe
[ -f "$installer" ] || { echo "FAIL: $installer was not made (cmake --build --preset ... --target release)"; exit 1; }

ip link set lo up
work=$(mktemp -d /tmp/ndas-installer.XXXXXX)
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
mkdir -p "$HOME"
numberfile=$work/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
[ -s "$numberfile" ] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$numberfile")"
export DISPLAY
wineboot -i > "$work/boot.log" 2>&1 || { cat "$work/boot.log"; echo "FAIL: wineboot -i"; exit 1; }

c=$WINEPREFIX/drive_c
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ndas-restart'
# The prefix's files, without the temporary folders the installer and uninstaller run from.
files() { (cd "$c" && find . | grep -v -e '/temp/' -e '/Temp/' -e '/temp$' -e '/Temp$' | LC_ALL=C sort); }
files > "$work/before"

wine "$installer" /S > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the silent install failed"; }
dir=$c/$programs/ndas-restart
for f in ndas-restart.exe ndas-restart-cli.exe LICENSE.txt README.txt uninstall.exe; do
  [ -f "$dir/$f" ] || fail "$programs/ndas-restart/$f was not installed"
done
cmp -s "$dir/ndas-restart.exe" "$build/ndas-restart.exe" || fail "the installed ndas-restart.exe is not the build's"
grep -q 'winpthreads' "$dir/LICENSE.txt" || fail "the installed LICENSE.txt lacks the runtime's notices"
lnk="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Перезагрузка NDAS.lnk"
[ -f "$lnk" ] || fail "no Start-menu entry «Перезагрузка NDAS»"
wine reg query "$key" /v DisplayVersion $view > "$work/reg" 2>&1
tr -d '\r' < "$work/reg" | grep -q "DisplayVersion[[:space:]]*REG_SZ[[:space:]]*$version\$" ||
  fail "Add/Remove Programs has no DisplayVersion $version: $(cat "$work/reg")"
wine reg query "$key" /v UninstallString $view 2>/dev/null | grep -q 'uninstall.exe' || fail "no UninstallString"

# The Start-menu entry starts the window: Wine names its X window after the program.
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Перезагрузка NDAS.lnk' > "$work/start.log" 2>&1
shown=0
for _ in $(seq 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '("ndas-restart.exe" '; then shown=1; break; fi
  sleep 0.1
done
[ $shown = 1 ] || fail "the Start-menu entry did not start the window: $(cat "$work/start.log")"
wineserver -k

# The uninstaller copies itself away and runs from there; removing the program's folder is its
# last step.
wine "$dir/uninstall.exe" /S > "$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "the silent uninstall failed"; }
for _ in $(seq 600); do [ -e "$dir" ] || break; sleep 0.1; done
[ ! -e "$dir" ] || fail "the uninstaller left $programs/ndas-restart: $(ls -A "$dir")"
[ ! -e "$lnk" ] || fail "the uninstaller left the Start-menu entry"
wine reg query "$key" $view > /dev/null 2>&1 && fail "the uninstaller left the Add/Remove Programs entry"
files > "$work/after"
diff "$work/before" "$work/after" > "$work/diff" || fail "the prefix's files changed: $(cat "$work/diff")"

[ $failed = 0 ] && echo "installer ($arch): all checks passed"
exit $failed
