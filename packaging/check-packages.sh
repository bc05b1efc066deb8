#!/bin/sh
# Checks what the packaging targets made: the .deb (lintian without errors, the files it must
# hold, a valid desktop entry whose program it ships, the changelog at the project's version) and
# the Windows zips (both programs, of the zip's processor and importing only Windows' own DLLs,
# README.txt as UTF-8 with a mark and CR LF line ends).
#   sh packaging/check-packages.sh LINUX_BUILD_DIR WIN64_BUILD_DIR WIN32_BUILD_DIR
set -u
linux=$1 win64=$2 win32=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }
version=$(sed -n 's/^inline constexpr std::string_view kProgramVersion = "\(.*\)";/\1/p' "$linux/generated/app/version.h")
[ -n "$version" ] || { echo "FAIL: no version in $linux/generated/app/version.h"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deb=$linux/ndas-restart_${version}_amd64.deb
if [ ! -f "$deb" ]; then
  fail "$deb was not made"
else
  lintian --no-tag-display-limit "$deb" > "$work/lintian" 2>/dev/null
  grep '^E:' "$work/lintian" && fail "lintian reports errors"
  dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's#^\./#/#' > "$work/files"
  for f in /usr/bin/ndas-restart /usr/bin/ndas-restart-cli /usr/share/applications/ndas-restart.desktop \
           /usr/share/doc/ndas-restart/copyright /usr/share/doc/ndas-restart/changelog.gz \
           /usr/share/man/man1/ndas-restart.1.gz /usr/share/man/man1/ndas-restart-cli.1.gz; do
    grep -qx "$f" "$work/files" || fail "$f is not in the package"
  done
  for size in 16 32 48 64 128 256; do
    grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/ndas-restart.png" "$work/files" ||
      fail "no ${size}x${size} icon"
  done
  dpkg-deb -x "$deb" "$work/root"
  desktop=$work/root/usr/share/applications/ndas-restart.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$work/root/usr/bin/$exec" ] || fail "the menu entry starts $exec, which the package does not ship"
  grep -q '^Categories=.*Network;' "$desktop" && grep -q '^Categories=.*Utility;' "$desktop" ||
    fail "the entry is not in Network and Utility"
  grep -q '^Name\[ru\]=' "$desktop" && grep -q '^Comment\[ru\]=' "$desktop" || fail "no Russian name or comment"
  top=$(zcat "$work/root/usr/share/doc/ndas-restart/changelog.gz" | sed -n '1s/^ndas-restart (\([^)]*\)).*/\1/p')
  [ "$top" = "$version" ] || fail "the changelog's latest entry is $top, the package $version"
  dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "dependencies were not found by dpkg-shlibdeps"
fi

for pair in "$win64 win64" "$win32 win32"; do
  set -- $pair
  dir=$1 arch=$2
  zip=$dir/ndas-restart-${version}-$arch.zip
  if [ ! -f "$zip" ]; then
    fail "$zip was not made"
    continue
  fi
  unzip -Z1 "$zip" > "$work/zipfiles"
  for f in ndas-restart.exe ndas-restart-cli.exe README.txt; do
    grep -qx "ndas-restart-${version}-$arch/$f" "$work/zipfiles" || fail "$f is not in $zip"
  done
  # Both programs are of the zip's kind (PE32+ x86-64 for win64, PE32 i386 for win32), the window
  # a GUI program and the console program a console one, and they import only Windows' own DLLs.
  case $arch in
    win64) kind='PE32+ executable (%s) x86-64' objdump=x86_64-w64-mingw32-objdump ;;
    win32) kind='PE32 executable (%s) Intel 80386' objdump=i686-w64-mingw32-objdump ;;
  esac
  for program in "ndas-restart.exe GUI" "ndas-restart-cli.exe console"; do
    set -- $program
    exe=$1 subsystem=$2
    unzip -p "$zip" "ndas-restart-${version}-$arch/$exe" > "$work/$exe"
    # shellcheck disable=SC2059
    file "$work/$exe" | grep -qF "$(printf "$kind" "$subsystem")" || fail "$zip: $exe is not a $arch $subsystem program"
    dlls=$("$objdump" -p "$work/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || fail "$zip: $exe imports nothing (objdump failed?)"
    for dll in $dlls; do
      case $dll in
        kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | shell32.dll | advapi32.dll | ws2_32.dll | \
        iphlpapi.dll | msvcrt.dll | version.dll | ole32.dll | uxtheme.dll | shcore.dll | api-ms-win-*.dll) ;;
        *) fail "$zip: $exe needs $dll, which Windows does not have" ;;
      esac
    done
  done
  unzip -p "$zip" "ndas-restart-${version}-$arch/README.txt" > "$work/readme"
  [ "$(head -c 3 "$work/readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no UTF-8 mark"
  lf=$(tr -cd '\n' < "$work/readme" | wc -c)
  crlf=$(grep -c "$(printf '\r')\$" "$work/readme")
  [ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "README.txt lines do not all end in CR LF"
  grep -q 'settings.ini' "$work/readme" && grep -q 'Планировщик' "$work/readme" ||
    fail "README.txt says nothing of the settings file or the scheduler"
done

[ $failed = 0 ] && echo "packages: all checks passed"
exit $failed
