#!/bin/sh
# The Windows installer under Wine, as a user would meet it, in a throwaway Wine prefix:
# - a folder of the user's own files and a /D= naming a file are refused (silent: exit 4 and 3)
#   with nothing written;
# - a silent install puts both programs, LICENSE.txt and README.txt under Program Files, the
#   Start-menu entry and the Add/Remove Programs entry with the version and size; the entry
#   starts the window;
# - while the window runs, a silent upgrade and a silent uninstall exit 5 and change nothing;
# - the README's removal command waits until all is gone and returns 0;
# - a second run without /D= upgrades the install in its own folder;
# - given the other processor's build too, an install by the other installer is taken over in
#   its folder: one folder, one record, one link;
# - at the end the prefix's files and the user's are as they were.
# Nothing reaches this machine's own menus: Wine's menu builder is off and HOME is throwaway too.
# A 32-bit build on a machine that runs no 32-bit programs is skipped (exit status 77).
# It runs in a UTF-8 locale of its own whatever the caller's: under the C locale Wine cannot make
# a file with a Cyrillic name, such as the Start-menu entry.
#   sh tests/win32/installer-test.sh BUILD_DIR [OTHER_BUILD_DIR]
#   (as root: it makes its own network namespace)
set -u
build=${1:?build dir, e.g. build/windows}
other=${2:-}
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
  arch=win32 programs="Program Files (x86)"
  if [ "$NDAS_WINE_32BIT" = 0 ]; then
    echo "skipped: the 32-bit installer ($build): $NDAS_WINE_NO_32BIT_WHY"
    exit 77
  fi
else
  arch=win64 programs="Program Files"
fi
installer=$(cd "$build" && pwd)/ndas-restart-$version-$arch-setup.exe
if [ -n "$other" ]; then
  case $arch in win64) other_arch=win32 ;; win32) other_arch=win64 ;; esac
  other_installer=$(cd "$other" && pwd)/ndas-restart-$version-$other_arch-setup.exe
  [ -f "$other_installer" ] || { echo "FAIL: $other_installer was not made"; exit 1; }
  if [ $other_arch = win32 ] && [ "$NDAS_WINE_32BIT" = 0 ]; then
    echo "the other processor's installer is left out: $NDAS_WINE_NO_32BIT_WHY"
    other=
  fi
fi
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
# Both installers keep their record in the 64-bit view.
view=/reg:64
# The prefix's files, without the temporary folders the installer and uninstaller run from.
files() { (cd "$c" && find . | grep -v -e '/temp/' -e '/Temp/' -e '/temp$' -e '/Temp$' | LC_ALL=C sort); }
# The user's own folder: names the installer also writes, a photo and a subfolder.
own=$c/Мои_файлы
mkdir -p "$own/Отпуск"
echo 'my own notes' > "$own/README.txt"
echo 'my own licence' > "$own/LICENSE.txt"
head -c 30000 /dev/urandom > "$own/Отпуск/море.jpg"
cp "$own/Отпуск/море.jpg" "$own/фото.jpg"
echo 'a file, not a folder' > "$c/заметки.txt"
sums() { (cd "$c" && find Мои_файлы заметки.txt -type f | LC_ALL=C sort | xargs -d '\n' sha256sum); }
sums > "$work/own"
files > "$work/before"
# record VALUE: the record's value (a number for a DWORD), or nothing. Exported, as reg's own
# output is in the console's code page.
wrec=$(winepath -w "$work/record.reg" 2>/dev/null)
record() {
  rm -f "$work/record.reg"
  wine reg export "$key" "$wrec" $view /y > /dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/record.reg" | tr -d '\r' | sed -n "s/^\"$1\"=//p" |
    sed 's/^dword:\(.*\)/echo $((0x\1))/e; s/^"\(.*\)"$/\1/; s/\\\\/\\/g'
}
# setup EXPECTED-STATUS WHAT ARGS...: runs the installer or an uninstaller, checks its status.
setup() {
  want=$1 what=$2
  shift 2
  wine "$@" > "$work/setup.log" 2>&1
  got=$?
  [ "$got" = "$want" ] || fail "$what: exit status $got, not $want: $(cat "$work/setup.log")"
}
unchanged() {  # WHAT: nothing was written
  files > "$work/now"
  diff "$work/before" "$work/now" > "$work/diff" || fail "$1 wrote files: $(cat "$work/diff")"
  [ -z "$(record DisplayVersion)" ] || fail "$1 wrote the Add/Remove Programs entry"
}

setup 4 "a silent install into a folder of the user's files" "$installer" /S '/D=C:\Мои_файлы'
unchanged "a silent install into a folder of the user's files"
setup 3 "a silent install with /D= naming a file" "$installer" /S '/D=C:\заметки.txt'
unchanged "a silent install with /D= naming a file"

setup 0 "the silent install" "$installer" /S
dir=$c/$programs/ndas-restart
for f in ndas-restart.exe ndas-restart-cli.exe LICENSE.txt README.txt uninstall.exe; do
  [ -f "$dir/$f" ] || fail "$programs/ndas-restart/$f was not installed"
done
cmp -s "$dir/ndas-restart.exe" "$build/ndas-restart.exe" || fail "the installed ndas-restart.exe is not the build's"
grep -q 'winpthreads' "$dir/LICENSE.txt" || fail "the installed LICENSE.txt lacks the runtime's notices"
lnk="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Перезагрузка NDAS.lnk"
[ -f "$lnk" ] || fail "no Start-menu entry «Перезагрузка NDAS»"
[ "$(record DisplayVersion)" = "$version" ] || fail "Add/Remove Programs has no DisplayVersion $version: $(record DisplayVersion)"
record UninstallString | grep -q 'uninstall.exe' || fail "no UninstallString"
# EstimatedSize is in KiB: the installed files' size, rounded.
size=$(record EstimatedSize)
bytes=$(cat "$dir"/ndas-restart*.exe "$dir"/*.txt | wc -c)
[ -n "$size" ] && [ $((size)) -ge $((bytes / 1024 - 64)) ] && [ $((size)) -le $((bytes / 1024 + 64)) ] ||
  fail "EstimatedSize is '$size', the files $((bytes / 1024)) KiB"

# The Start-menu entry starts the window: Wine names its X window after the program.
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Перезагрузка NDAS.lnk' > "$work/start.log" 2>&1
shown=0
for _ in $(seq 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '("ndas-restart.exe" '; then shown=1; break; fi
  sleep 0.1
done
[ $shown = 1 ] || fail "the Start-menu entry did not start the window: $(cat "$work/start.log")"

# While the window runs: an upgrade and an uninstall stop at once and change nothing. The
# record is made to say an older version, and README.txt carries a mark, to see that nothing
# was rewritten.
wine reg add "$key" /v DisplayVersion /t REG_SZ /d 0.0.1 /f $view > /dev/null 2>&1
echo 'mark' >> "$dir/README.txt"
snapshot() { (cd "$dir" && sha256sum -- *) ; [ -f "$lnk" ] && echo link; record DisplayVersion; }
snapshot > "$work/whole"
# removal PARENT: C:\remove.bat, the README's removal command for PARENT\ndas-restart (the
# folder named: Wine may start a 32-bit cmd, whose %ProgramFiles% is the 32-bit one).
removal() {
  printf 'copy /y "%s\\ndas-restart\\uninstall.exe" "%%TEMP%%\\ndas-restart-uninstall.exe" && start /wait "" "%%TEMP%%\\ndas-restart-uninstall.exe" /S _?=%s\\ndas-restart\r\nexit /b %%errorlevel%%\r\n' \
    "$1" "$1" > "$c/remove.bat"
}
removal "C:\\$programs"
files > "$work/installed"
if [ $shown = 1 ]; then
  setup 5 "a silent upgrade while the window runs" "$installer" /S
  setup 5 "the README's removal while the window runs" cmd /c 'C:\remove.bat'
  snapshot > "$work/now"
  diff "$work/whole" "$work/now" > "$work/diff" || fail "with the window running, the install changed: $(cat "$work/diff")"
  files > "$work/now"
  diff "$work/installed" "$work/now" > "$work/diff" || fail "with the window running, files changed: $(cat "$work/diff")"
fi
wineserver -k

# The README's removal command returns when everything is gone.
setup 0 "the README's removal command" cmd /c 'C:\remove.bat'
[ ! -e "$dir" ] || fail "when the removal command returned, $programs/ndas-restart was still there: $(ls -A "$dir")"
[ ! -e "$lnk" ] || fail "the uninstaller left the Start-menu entry"
wine reg query "$key" $view > /dev/null 2>&1 && fail "the uninstaller left the Add/Remove Programs entry"
rm "$c/remove.bat"

# Into a folder of one's own, then a second run without /D=: the same folder, upgraded in place.
mine=$c/Мои_программы/Перезагрузка_NDAS
setup 0 "the silent install into a folder of one's own" "$installer" /S '/D=C:\Мои_программы\Перезагрузка_NDAS'
[ -f "$mine/ndas-restart.exe" ] || fail "nothing was installed into C:\\Мои_программы\\Перезагрузка_NDAS"
echo 'mark' >> "$mine/README.txt"
setup 0 "the second run" "$installer" /S
[ -e "$dir" ] && fail "the second run installed a second copy into $programs/ndas-restart"
grep -q mark "$mine/README.txt" && fail "the second run did not upgrade the files in C:\\Мои_программы\\Перезагрузка_NDAS"
[ "$(record InstallLocation)" = 'C:\Мои_программы\Перезагрузка_NDAS' ] || fail "the record names $(record InstallLocation)"
[ -f "$lnk" ] || fail "after the second run, no Start-menu entry"
cp "$mine/uninstall.exe" "$c/windows/temp/ndas-restart-uninstall.exe"
setup 0 "the uninstall from a copy" 'C:\windows\temp\ndas-restart-uninstall.exe' /S '_?=C:\Мои_программы\Перезагрузка_NDAS'
[ ! -e "$mine" ] || fail "the uninstaller left C:\\Мои_программы\\Перезагрузка_NDAS: $(ls -A "$mine")"
rmdir "$c/Мои_программы"

# The other processor's install, taken over in its folder.
if [ -n "$other" ]; then
  case $other_arch in win64) theirs="Program Files" ;; win32) theirs="Program Files (x86)" ;; esac
  setup 0 "the $other_arch installer" "$other_installer" /S
  setup 0 "the $arch installer after the $other_arch one" "$installer" /S
  cmp -s "$c/$theirs/ndas-restart/ndas-restart.exe" "$build/ndas-restart.exe" ||
    fail "the $arch installer did not replace the $other_arch program in $theirs/ndas-restart"
  [ "$theirs" = "$programs" ] || [ ! -e "$dir" ] || fail "the $arch installer made a second folder, $programs/ndas-restart"
  [ "$(record InstallLocation)" = "C:\\$theirs\\ndas-restart" ] || fail "the record names $(record InstallLocation)"
  wine reg query "$key" /reg:32 > /dev/null 2>&1 && fail "a second record in the 32-bit view"
  [ -f "$lnk" ] || fail "after both installers, no Start-menu entry"
  removal "C:\\$theirs"
  setup 0 "the uninstall after both installers" cmd /c 'C:\remove.bat'
  rm "$c/remove.bat"
  [ ! -e "$c/$theirs/ndas-restart" ] || fail "the uninstaller left $theirs/ndas-restart"
  [ ! -e "$lnk" ] || fail "the uninstaller left the Start-menu entry"
  [ -z "$(record DisplayVersion)" ] || fail "the uninstaller left the record"
fi

# The user's files, unchanged, and the prefix as it was.
sums > "$work/now"
diff "$work/own" "$work/now" > "$work/diff" || fail "the user's files changed: $(cat "$work/diff")"
files > "$work/after"
diff "$work/before" "$work/after" > "$work/diff" || fail "the prefix's files changed: $(cat "$work/diff")"

[ $failed = 0 ] && echo "installer ($arch): all checks passed"
exit $failed
