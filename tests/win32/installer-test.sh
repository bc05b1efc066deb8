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
# - the uninstaller works only in the folder of the install the record names, and removes only
#   its own files: copies run elsewhere, a wrong or quoted _?=, a folder shared with another tool,
#   files held by another program, the registered quiet command while the program runs;
# - a /D= with . or .., \\?\, a trailing backslash or quoted as a whole;
# - the folder page's text whole at 96 and 144 dpi;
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
    sed 's/^dword:\(.*\)/echo $((0x\1))/e; s/^"\(.*\)"$/\1/; s/\\"/"/g; s/\\\\/\\/g'
}
# setup EXPECTED-STATUS WHAT ARGS...: runs the installer or an uninstaller, checks its status.
setup() {
  want=$1 what=$2
  shift 2
  wine "$@" > "$work/setup.log" 2>&1
  got=$?
  [ "$got" = "$want" ] || fail "$what: exit status $got, not $want: $(cat "$work/setup.log")"
}
# sumline FILE NAME: the line the install's list must hold for FILE: its size, its CRC-32 (zlib's,
# as gzip keeps it in its last 8 bytes) in hex, and NAME.
sumline() {
  printf '%s %s %s' "$(stat -c %s "$1")" "$(gzip -c "$1" | tail -c 8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F)" "$2"
}
# older DIR NAME: NAME in DIR made an older version's file (a mark added, its line in the list made
# to match), to see whether an upgrade replaces it.
older() {
  echo 'mark' >> "$1/$2"
  [ -f "$1/uninstall.lst" ] || return 0
  sed -i "/ $2\r\$/d" "$1/uninstall.lst"
  printf '%s\r\n' "$(sumline "$1/$2" "$2")" >> "$1/uninstall.lst"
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
# The list beside the files names each with its size and CRC-32.
for f in ndas-restart.exe ndas-restart-cli.exe LICENSE.txt README.txt uninstall.exe; do
  tr -d '\r' < "$dir/uninstall.lst" 2>/dev/null | grep -qxF "$(sumline "$dir/$f" "$f")" ||
    fail "the list uninstall.lst lacks the line '$(sumline "$dir/$f" "$f")': $(cat "$dir/uninstall.lst" 2>&1)"
done

# The Start-menu entry starts the window: Wine names its X window after the program.
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Перезагрузка NDAS.lnk' > "$work/start.log" 2>&1
shown=0
for _ in $(seq 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '("ndas-restart.exe" '; then shown=1; break; fi
  sleep 0.1
done
[ $shown = 1 ] || fail "the Start-menu entry did not start the window: $(cat "$work/start.log")"

# While the window runs: an upgrade and an uninstall stop at once and change nothing. The
# record is made to say an older version, and README.txt is an older one's, to see that nothing
# was rewritten.
wine reg add "$key" /v DisplayVersion /t REG_SZ /d 0.0.1 /f $view > /dev/null 2>&1
older "$dir" README.txt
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
older "$mine" README.txt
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

# --- The uninstaller removes only its own install; the installer replaces only its own files.
# An uninstaller started without _?= starts a copy of itself (Au_.exe in the temporary folder)
# and returns at once: settle waits until no such copy runs in this prefix.
settle() {
  sleep 0.5
  for _ in $(seq 600); do
    busy=0
    for p in $(pgrep -f 'Au_\.exe'); do
      tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && busy=1
    done
    [ $busy = 0 ] && return
    sleep 0.1
  done
  fail "an uninstaller's copy was still running after a minute"
}
winfolder() { wine cmd /c "echo $1" 2>/dev/null | tr -d '\r'; }
temp_w=$(winfolder '%TEMP%') profile_w=$(winfolder '%USERPROFILE%')
temp=$(winepath -u "$temp_w" 2>/dev/null | sed 's:/$::') profile=$(winepath -u "$profile_w" 2>/dev/null | sed 's:/$::')
[ -d "$temp" ] && [ -n "$profile" ] || fail "no temporary folder ($temp_w) or profile ($profile_w)"
# theirs_in DIR: README.txt and LICENSE.txt of the user's (or of another tool) in DIR.
theirs_in() {
  mkdir -p "$1"
  echo "their notes in $1" > "$1/README.txt"
  echo "their licence in $1" > "$1/LICENSE.txt"
}
# theirs_kept DIR WHAT: those two files are still there as written.
theirs_kept() {
  [ "$(cat "$1/README.txt" 2>/dev/null)" = "their notes in $1" ] &&
    [ "$(cat "$1/LICENSE.txt" 2>/dev/null)" = "their licence in $1" ] || fail "$2: README.txt or LICENSE.txt in $1 was replaced or removed"
}
# install_at WINDIR UNIXDIR: a silent install there, whole.
install_at() {
  setup 0 "the silent install into $1" "$installer" /S "/D=$1"
  [ -f "$2/ndas-restart.exe" ] || fail "nothing was installed into $1"
}
# state UNIXDIR: the install's files with their sums, its link and its record.
state() { (cd "$1" 2>/dev/null && sha256sum -- *); [ -f "$lnk" ] && echo link; record InstallLocation; record DisplayVersion; }
# same_state UNIXDIR WHAT: the install is as state wrote it into $work/whole.
same_state() {
  state "$1" > "$work/now"
  diff "$work/whole" "$work/now" > "$work/diff" || fail "$2 changed the install: $(cat "$work/diff")"
}
# gone UNIXDIR WHAT: nothing of the install is left: no folder, no record, no link.
gone() {
  [ ! -e "$1" ] || fail "$2 left the folder: $(ls -A "$1")"
  [ ! -e "$lnk" ] || fail "$2 left the Start-menu entry"
  wine reg query "$key" $view > /dev/null 2>&1 && fail "$2 left the Add/Remove Programs entry"
}
# batch TEXT: C:\run.bat, a cmd batch file of TEXT's lines, returning its last status.
batch() { printf '%s\r\nexit /b %%errorlevel%%\r\n' "$1" > "$c/run.bat"; }
# remove_command FOLDER [TARGET [QUOTED]]: the README's removal command for FOLDER, with _?=
# naming TARGET (else FOLDER), quoted as a whole if asked.
remove_command() {
  arg="_?=${2:-$1}"
  [ -n "${3:-}" ] && arg="\"$arg\""
  batch "copy /y \"$1\\uninstall.exe\" \"%TEMP%\\ndas-restart-uninstall.exe\" && start /wait \"\" \"%TEMP%\\ndas-restart-uninstall.exe\" /S $arg"
}
pf_w="C:\\$programs\\ndas-restart"

# A copy of uninstall.exe elsewhere, the README's copy left in %TEMP% and run later, a _?= that
# names another folder, and the README's command with _?= quoted: none touches the files there
# nor the install; those that can tell (with _?=) say 4.
install_at "$pf_w" "$dir"
state "$dir" > "$work/whole"
# Wine links the profile's folders to HOME: here they are folders of their own, linked back at the end.
downloads=$profile/Downloads documents=$profile/Documents
downloads_link=$(readlink "$downloads") documents_link=$(readlink "$documents")
rm -f "$downloads" "$documents"
theirs_in "$downloads"
theirs_in "$documents"
theirs_in "$temp"
cp "$dir/uninstall.exe" "$downloads/uninstall.exe"
setup 0 "a copy of uninstall.exe run in Downloads" "$profile_w\\Downloads\\uninstall.exe" /S
settle
theirs_kept "$downloads" "a copy of uninstall.exe run in Downloads"
setup 4 "a copy of uninstall.exe run in Downloads with _?= of it" "$profile_w\\Downloads\\uninstall.exe" /S "_?=$profile_w\\Downloads"
theirs_kept "$downloads" "a copy of uninstall.exe run in Downloads with _?="
rm "$downloads/uninstall.exe"
cp "$dir/uninstall.exe" "$temp/ndas-restart-uninstall.exe"
setup 0 "the README's copy in %TEMP%, run later" "$temp_w\\ndas-restart-uninstall.exe" /S
settle
theirs_kept "$temp" "the README's copy in %TEMP%, run later"
rm -f "$temp/ndas-restart-uninstall.exe"
remove_command "$pf_w" "$profile_w\\Documents"
setup 4 "the README's command with _?= naming Documents" cmd /c 'C:\run.bat'
settle
theirs_kept "$documents" "the README's command with _?= naming Documents"
same_state "$dir" "an uninstaller pointed at another folder"
# Quoted as a whole, _?= still names the install: it goes, and %TEMP% keeps its files.
remove_command "$pf_w" "$pf_w" quoted
setup 0 "the README's command with \"_?=...\" quoted" cmd /c 'C:\run.bat'
settle
theirs_kept "$temp" "the README's command with \"_?=...\" quoted"
gone "$dir" "the README's command with \"_?=...\" quoted"
rm -rf "$downloads" "$documents" "$temp/README.txt" "$temp/LICENSE.txt"
[ -z "$downloads_link" ] || ln -s "$downloads_link" "$downloads"
[ -z "$documents_link" ] || ln -s "$documents_link" "$documents"

# The registered quiet command waits and returns the true status: 5 while the program runs, with
# nothing removed; then 0. Run from its own folder it cannot delete its own file; what it leaves
# does not stop the next silent install.
install_at "$pf_w" "$dir"
quiet=$(record QuietUninstallString)
batch "$quiet"
# started PROGRAM: it runs in this prefix (the window: with its window shown).
started() {
  if [ "$1" = ndas-restart.exe ]; then
    xwininfo -root -tree 2>/dev/null | grep -q '("ndas-restart.exe" '
    return
  fi
  for p in $(pgrep -f "$1"); do
    tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
for program in ndas-restart.exe ndas-restart-cli.exe; do
  state "$dir" > "$work/whole"
  # The console program waits for a password prompt that never comes, from a peer on loopback
  # that says "login:" and then nothing.
  [ $program = ndas-restart-cli.exe ] && { (printf 'login: '; sleep 60) | busybox nc -l -p 23 > /dev/null 2>&1 & peer=$!; sleep 0.3; }
  # A program started in the second after the last one ended may find no desktop: tried again.
  running=0
  for _ in 1 2 3; do
    case $program in
      ndas-restart.exe) wine "$dir/ndas-restart.exe" > /dev/null 2>&1 & ;;
      *) wine "$dir/ndas-restart-cli.exe" 127.0.0.9 > /dev/null 2>&1 & ;;
    esac
    for _ in $(seq 100); do
      started $program && { running=1; break; }
      sleep 0.1
    done
    [ $running = 1 ] && break
  done
  if [ $running = 1 ]; then
    setup 5 "the registered quiet command while $program runs" cmd /c 'C:\run.bat'
    same_state "$dir" "the registered quiet command while $program runs"
  else
    fail "$program did not start"
  fi
  wineserver -k
  [ $program = ndas-restart-cli.exe ] && kill $peer 2>/dev/null
done
setup 0 "the registered quiet command" cmd /c 'C:\run.bat'
[ -z "$(record DisplayVersion)" ] || fail "the registered quiet command left the record"
[ ! -e "$lnk" ] || fail "the registered quiet command left the Start-menu entry"
for f in ndas-restart.exe ndas-restart-cli.exe LICENSE.txt README.txt; do
  [ ! -e "$dir/$f" ] || fail "the registered quiet command left $f"
done
install_at "$pf_w" "$dir"
# The classic waiting removal, then a silent install.
batch "\"$pf_w\\uninstall.exe\" /S _?=$pf_w"
setup 0 "the classic waiting removal" cmd /c 'C:\run.bat'
[ -z "$(record DisplayVersion)" ] || fail "the classic waiting removal left the record"
setup 0 "a silent install after the classic waiting removal" "$installer" /S
[ -f "$dir/ndas-restart.exe" ] || fail "the silent install after the classic waiting removal installed nothing"
remove_command "$pf_w"
setup 0 "the README's removal command" cmd /c 'C:\run.bat'
gone "$dir" "the README's removal command"

# A folder shared with another tool: its README.txt and LICENSE.txt, unpacked there after the
# install, are neither replaced by the upgrade (silent: 4) nor removed; the programs go.
tools=$c/Tools
install_at 'C:\Tools' "$tools"
theirs_in "$tools"
setup 4 "an upgrade in a folder shared with another tool" "$installer" /S
theirs_kept "$tools" "an upgrade in a folder shared with another tool"
remove_command 'C:\Tools'
setup 0 "the removal from a folder shared with another tool" cmd /c 'C:\run.bat'
theirs_kept "$tools" "the removal from a folder shared with another tool"
[ "$(ls "$tools" | LC_ALL=C sort | tr '\n' ' ')" = "LICENSE.txt README.txt " ] ||
  fail "the removal from a folder shared with another tool left: $(ls "$tools")"
[ -z "$(record DisplayVersion)" ] || fail "the removal from a folder shared with another tool left the record"
rm -rf "$tools"

# A /D= with . or .. segments, the \\?\ prefix, a trailing backslash or quoted as a whole (through
# cmd, which passes the line as written, as PowerShell does): installed into the folder it means,
# recorded as such, and removed by the record's own command with nothing left.
while IFS='|' read -r given meant; do
  unix=$c/$(echo "${meant#C:\\}" | tr '\\' /)
  batch "\"$(winepath -w "$installer")\" /S $given"
  setup 0 "an install with $given" cmd /c 'C:\run.bat'
  [ -f "$unix/ndas-restart.exe" ] || fail "the install with $given is not in $meant"
  [ ! -e "$dir" ] || fail "the install with $given went into $programs"
  [ "$(record InstallLocation)" = "$meant" ] || fail "the install with $given recorded '$(record InstallLocation)', not $meant"
  # An upgrade finds it by its record.
  setup 0 "an upgrade after the install with $given" "$installer" /S
  [ ! -e "$dir" ] || fail "the upgrade after the install with $given went into $programs"
  batch "$(record UninstallString) /S"
  setup 0 "the record's removal after the install with $given" cmd /c 'C:\run.bat'
  settle
  gone "$unix" "the record's removal after the install with $given"
  rm -rf "$c/Tools"
done <<'CASES'
/D=C:\Tools\x\..\NDAS|C:\Tools\NDAS
/D=C:\Tools\.\NDAS\|C:\Tools\NDAS
/D=\\?\C:\Tools\NDAS|C:\Tools\NDAS
/D=\\?\C:\Tools\x\..\.\NDAS\|C:\Tools\NDAS
"/D=C:\Tools\Q E"|C:\Tools\Q E
CASES
# A record written with a trailing backslash still names the install.
install_at "$pf_w" "$dir"
wine reg add "$key" /v InstallLocation /t REG_SZ /d "$pf_w\\" /f $view > /dev/null 2>&1
setup 0 "an upgrade after a record with a trailing backslash" "$installer" /S

# A file held open by another program (a scanner, say) during an upgrade or the removal: status
# 5, nothing changed. hold-file.exe holds it until its flag goes.
hold_exe=$work/hold-file.exe
x86_64-w64-mingw32-gcc -O2 -municode -o "$hold_exe" "$ndas_root/tests/win32/hold-file.c" || fail "could not build hold-file.exe"
remove_command "$pf_w"
for held in README.txt uninstall.exe ndas-restart-cli.exe; do
  older "$dir" README.txt
  wine reg add "$key" /v DisplayVersion /t REG_SZ /d 0.0.1 /f $view > /dev/null 2>&1
  state "$dir" > "$work/whole"
  rm -f "$work/held"
  wine "$hold_exe" "$pf_w\\$held" "$(winepath -w "$work/held")" > /dev/null 2>&1 &
  holder=$!
  for _ in $(seq 300); do [ -e "$work/held" ] && break; sleep 0.1; done
  if [ -e "$work/held" ]; then
    setup 5 "an upgrade while another program holds $held" "$installer" /S
    same_state "$dir" "an upgrade while another program holds $held"
    setup 5 "the removal while another program holds $held" cmd /c 'C:\run.bat'
    same_state "$dir" "the removal while another program holds $held"
  else
    fail "hold-file.exe could not hold $held"
  fi
  rm -f "$work/held"
  wait $holder
done
setup 0 "the upgrade once nothing holds the files" "$installer" /S
grep -q mark "$dir/README.txt" && fail "the upgrade once nothing holds the files did not replace README.txt"
setup 0 "the README's removal command" cmd /c 'C:\run.bat'
gone "$dir" "the README's removal command"
rm -f "$c/run.bat"
settle

# The folder page's text whole at 96 and 144 dpi: the text above the folder field lies within the
# page, and what is drawn of it (black on the page's grey) touches neither the right nor the bottom
# edge of its place, as a clipped line does. Wine reads the dpi when its server starts.
page_exe=$work/folder-page.exe
x86_64-w64-mingw32-gcc -O2 -municode -o "$page_exe" "$ndas_root/tests/win32/folder-page.c" || fail "could not build folder-page.exe"
# ink X Y W H: the darkest grey (0 black .. 1 white) in that part of the screen shot.
ink() { convert "$work/screen.png" -crop "${3}x${4}+${1}+${2}" +repage -colorspace gray -format '%[fx:minima]' info:; }
for dpi in 96 144; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f > /dev/null 2>&1
  wineserver -k
  wine "$installer" > /dev/null 2>&1 &
  if wine "$page_exe" > "$work/place" 2>&1; then
    set -- $(tr -d '\r' < "$work/place")
    import -display "$DISPLAY" -window root "$work/screen.png"
    w=$(($3 - $1)) h=$(($4 - $2))
    [ "$3" -le "$5" ] || fail "at $dpi dpi the folder page's text reaches past the page ($3 > $5)"
    awk "BEGIN { exit !($(ink $1 $2 $w $h) < 0.5) }" || fail "at $dpi dpi the folder page's text shows nothing"
    awk "BEGIN { exit !($(ink $(($3 - 3)) $2 3 $h) >= 0.5) }" || fail "at $dpi dpi the folder page's text is cut at its right edge"
    awk "BEGIN { exit !($(ink $1 $(($4 - 3)) $w 3) >= 0.5) }" || fail "at $dpi dpi the folder page's text is cut at its bottom"
  else
    fail "at $dpi dpi the installer showed no folder page: $(cat "$work/place")"
  fi
  wineserver -k
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1
wineserver -k

# The user's files, unchanged, and the prefix as it was.
sums > "$work/now"
diff "$work/own" "$work/now" > "$work/diff" || fail "the user's files changed: $(cat "$work/diff")"
files > "$work/after"
diff "$work/before" "$work/after" > "$work/diff" || fail "the prefix's files changed: $(cat "$work/diff")"

[ $failed = 0 ] && echo "installer ($arch): all checks passed"
exit $failed
