#!/bin/sh
# Checks what the packaging targets made, reading the files only (nothing is installed):
# - the two .deb files: lintian -EvIL +pedantic without a tag, each package's files, the console
#   package without Qt and the window's depending on it, hardened and stripped programs, the
#   manual pages (English in man1, Russian in ru/man1, both current), the desktop entry and the
#   AppStream metainfo, copyright and changelog, SHA256SUMS-ARCH, files dated from the
#   changelog, the programs saying the project's version, and a second build of the tree giving
#   the same bytes;
# - per Windows build: the zip and the installer (both programs, of the zip's processor,
#   importing only Windows' own DLLs, the manifest's identity and execution level, the version
#   resource; README.txt and LICENSE.txt as UTF-8 with a mark and CR LF, LICENSE.txt holding the
#   notice of every runtime the programs contain), the installer's files, SHA256SUMS-win64 (or
#   -win32), the zip's entries of fixed modes, and a second build of the tree giving the same zip
#   and installer.
# The second builds run as another builder's would: in another umask, time zone and locale.
#   sh packaging/check-packages.sh LINUX_BUILD_DIR WIN64_BUILD_DIR WIN32_BUILD_DIR
set -u
linux=$1 win64=$2 win32=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }
version=$(sed -n 's/^inline constexpr std::string_view kProgramVersion = "\(.*\)";/\1/p' "$linux/generated/app/version.h")
[ -n "$version" ] || { echo "FAIL: no version in $linux/generated/app/version.h"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The version everything carries is the one CMakeLists.txt's project() names.
project_version=$(sed -n 's/^project(ndas-restart VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ "$version" = "$project_version" ] || fail "the build says version $version, CMakeLists.txt $project_version"

# again COMMAND...: runs a second build's command in another umask, time zone and locale than
# this run's, so that what a builder's settings change shows as other bytes.
case $(umask) in 0077 | 077) again_umask=022 ;; *) again_umask=077 ;; esac
case $(date +%z) in +1400) again_tz=America/Adak ;; *) again_tz=Pacific/Kiritimati ;; esac
case $(locale 2>/dev/null | sed -n 's/^LC_CTYPE="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p') in
  ru_RU*) again_locale=C.UTF-8 ;;
  *) again_locale=ru_RU.UTF-8 ;;
esac
again() { (umask "$again_umask" && TZ=$again_tz LC_ALL=$again_locale LANG=$again_locale "$@"); }
echo "second builds: umask $again_umask, TZ=$again_tz, LC_ALL=$again_locale"
# differences FIRST SECOND: names what differs between two release files' contents (the member
# files, their modes, owners and times), for the failure's line.
differences() {
  rm -rf "$work/d1" "$work/d2" "$work/d1.list" "$work/d2.list"
  mkdir "$work/d1" "$work/d2"
  case $1 in
    *.deb)
      dpkg-deb -c "$1" | sort -k6 > "$work/d1.list"; dpkg-deb -c "$2" | sort -k6 > "$work/d2.list"
      dpkg-deb -R "$1" "$work/d1/x"; dpkg-deb -R "$2" "$work/d2/x" ;;
    *.zip)
      zipinfo -l "$1" | sed 1d > "$work/d1.list"; zipinfo -l "$2" | sed 1d > "$work/d2.list"
      unzip -q -d "$work/d1/x" "$1"; unzip -q -d "$work/d2/x" "$2" ;;
    *.exe)
      7z l -slt "$1" | grep -v -e '^Listing archive' -e '^Path = /' > "$work/d1.list"
      7z l -slt "$2" | grep -v -e '^Listing archive' -e '^Path = /' > "$work/d2.list"
      7z x -y -o"$work/d1/x" "$1" > /dev/null 2>&1; 7z x -y -o"$work/d2/x" "$2" > /dev/null 2>&1 ;;
    *) cp "$1" "$work/d1.list"; cp "$2" "$work/d2.list" ;;
  esac
  diff "$work/d1.list" "$work/d2.list" | sed -n 's/^< /  first:  /p; s/^> /  second: /p' | head -n 20
  [ -d "$work/d1/x" ] && diff -rq "$work/d1/x" "$work/d2/x" | sed "s#$work/d[12]/x/##g; s/^/  /" | head -n 10
  return 0
}

# utf8_crlf FILE NAME: a UTF-8 mark and CR LF line ends, as Notepad wants them.
utf8_crlf() {
  [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$2 has no UTF-8 mark"
  lf=$(tr -cd '\n' < "$1" | wc -c)
  crlf=$(grep -c "$(printf '\r')\$" "$1")
  [ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "$2: its lines do not all end in CR LF"
}
# exit_codes FILE NAME: every exit status the console program has is described.
exit_codes() {
  for code in 0 1 2 64 74 130 143; do
    grep -q "^\(\.B \)\?[[:space:]]*$code\b" "$1" || fail "$2 does not describe exit status $code"
  done
}

# ---- Debian
arch=$(dpkg --print-architecture)
cli_deb=$linux/ndas-restart-cli_${version}_$arch.deb
gui_deb=$linux/ndas-restart_${version}_$arch.deb
for deb in "$cli_deb" "$gui_deb"; do [ -f "$deb" ] || fail "$deb was not made"; done
if [ -f "$cli_deb" ] && [ -f "$gui_deb" ]; then
  lintian -EvIL +pedantic --tag-display-limit 0 "$cli_deb" "$gui_deb" > "$work/lintian" 2>&1
  grep -E '^[EWIPXC]: ' "$work/lintian" && fail "lintian -EvIL +pedantic reports the tags above"
  (cd "$linux" && sha256sum --quiet -c "SHA256SUMS-$arch") || fail "$linux/SHA256SUMS-$arch does not match the packages"

  for deb in "$cli_deb" "$gui_deb"; do
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's#^\./#/#' > "$work/$name.files"
    dpkg-deb -x "$deb" "$work/$name"
    # Root's files, dated from the changelog's latest entry.
    dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u > "$work/owners"
    [ "$(cat "$work/owners")" = root/root ] || fail "$name: files not owned by root: $(cat "$work/owners")"
    dated=$(date -u -d "@$(dpkg-parsechangelog -l "$root/packaging/linux/changelog" -STimestamp)" '+%Y-%m-%d %H:%M')
    dpkg-deb -c "$deb" | awk '{ print $4 " " $5 }' | sort -u > "$work/dates"
    [ "$(cat "$work/dates")" = "$dated" ] || fail "$name: file times are not the changelog's $dated: $(head -n 3 "$work/dates")"
    grep -q 'License: MIT' "$work/$name/usr/share/doc/$name/copyright" || fail "$name: no MIT licence in its copyright file"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name: its Version is $(dpkg-deb -f "$deb" Version), not $version"
    top=$(zcat "$work/$name/usr/share/doc/$name/changelog.gz" | sed -n '1s/^ndas-restart (\([^)]*\)).*/\1/p')
    [ "$top" = "$version" ] || fail "$name: the changelog's latest entry is $top, the package $version"
  done
  for f in /usr/bin/ndas-restart-cli /usr/share/man/man1/ndas-restart-cli.1.gz /usr/share/man/ru/man1/ndas-restart-cli.1.gz \
           /usr/share/doc/ndas-restart-cli/copyright /usr/share/doc/ndas-restart-cli/changelog.gz; do
    grep -qx "$f" "$work/ndas-restart-cli.files" || fail "$f is not in ndas-restart-cli"
  done
  for f in /usr/bin/ndas-restart /usr/share/applications/ndas-restart.desktop \
           /usr/share/metainfo/org.example.ndas_restart.metainfo.xml \
           /usr/share/man/man1/ndas-restart.1.gz /usr/share/man/ru/man1/ndas-restart.1.gz \
           /usr/share/doc/ndas-restart/copyright /usr/share/doc/ndas-restart/changelog.gz; do
    grep -qx "$f" "$work/ndas-restart.files" || fail "$f is not in ndas-restart"
  done
  said=$("$work/ndas-restart-cli/usr/bin/ndas-restart-cli" --version 2>&1)
  [ "$said" = "ndas-restart-cli $version" ] || fail "the packaged ndas-restart-cli --version says \"$said\", not $version"
  grep -q 'bin/ndas-restart$' "$work/ndas-restart-cli.files" && fail "ndas-restart-cli holds the window"
  grep -q 'bin/ndas-restart-cli$' "$work/ndas-restart.files" && fail "ndas-restart holds the console program too"
  for size in 16 32 48 64 128 256; do
    grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/ndas-restart.png" "$work/ndas-restart.files" ||
      fail "no ${size}x${size} icon"
  done

  # The console program needs libc and the C++ runtime alone; the window, Qt and the console
  # package of the same version, and it recommends Qt's Russian texts.
  dpkg-deb -f "$cli_deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' > "$work/cli.depends"
  grep -qx libc6 "$work/cli.depends" && grep -qx 'libstdc++6' "$work/cli.depends" ||
    fail "ndas-restart-cli: dependencies were not found by dpkg-shlibdeps: $(cat "$work/cli.depends")"
  grep -vx -e libc6 -e 'libstdc++6' -e libgcc-s1 "$work/cli.depends" &&
    fail "ndas-restart-cli depends on more than libc and the C++ runtime (above)"
  gui_depends=$(dpkg-deb -f "$gui_deb" Depends)
  echo "$gui_depends" | grep -q "ndas-restart-cli (= $version)" || fail "ndas-restart does not depend on ndas-restart-cli (= $version)"
  echo "$gui_depends" | grep -q 'libqt6widgets6' || fail "ndas-restart: Qt was not found by dpkg-shlibdeps"
  dpkg-deb -f "$gui_deb" Recommends | grep -q 'qt6-translations-l10n' || fail "ndas-restart does not recommend qt6-translations-l10n"

  # Hardened and stripped: stack protector, fortify at compile time, full RELRO, bind now, no
  # symbols and no .comment section.
  grep -q -- '-D_FORTIFY_SOURCE=2' "$linux/compile_commands.json" || fail "the build was not compiled with fortify"
  for program in ndas-restart-cli/usr/bin/ndas-restart-cli ndas-restart/usr/bin/ndas-restart; do
    exe=$work/$program
    name=$(basename "$exe")
    readelf -d "$exe" | grep -q 'FLAGS.*BIND_NOW' || readelf -d "$exe" | grep -q 'FLAGS_1.*NOW' || fail "$name is not linked with -z now"
    readelf -lW "$exe" | grep -q GNU_RELRO || fail "$name has no RELRO segment"
    readelf -sW --dyn-syms "$exe" | grep -q __stack_chk_fail || fail "$name has no stack protector"
    readelf -SW "$exe" | grep -q -e '\.symtab' -e '\.comment' && fail "$name is not stripped"
  done

  # The manual pages: English ones whose words are English, the Russian ones in ru/man1, both
  # telling of the Address line, the search and every exit status.
  for page in ndas-restart-cli ndas-restart; do
    pkg=$page
    en=$work/$pkg/usr/share/man/man1/$page.1.gz ru=$work/$pkg/usr/share/man/ru/man1/$page.1.gz
    [ -f "$en" ] && [ -f "$ru" ] || continue
    zcat "$en" > "$work/en.1"
    zcat "$ru" > "$work/ru.1"
    grep -q '^\.SH NAME' "$work/en.1" && grep -q '^\.SH DESCRIPTION' "$work/en.1" || fail "man1/$page.1 is not an English page"
    grep -q '^\.SH ИМЯ' "$work/ru.1" || fail "ru/man1/$page.1 is not a Russian page"
    for lang in en ru; do
      grep -q 'Address=' "$work/$lang.1" || fail "$lang $page.1 says nothing of Address="
      grep -q "$version" "$work/$lang.1" || fail "$lang $page.1 is not of version $version"
    done
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/en.1" 2>&1 >/dev/null | grep . && fail "man1/$page.1 has the warnings above"
  done
  for lang in en ru; do
    case $lang in en) dir=man1 ;; ru) dir=ru/man1 ;; esac
    zcat "$work/ndas-restart-cli/usr/share/man/$dir/ndas-restart-cli.1.gz" > "$work/page"
    exit_codes "$work/page" "$dir/ndas-restart-cli.1"
    for option in find quiet 'settings=' help version; do
      grep -q "\\\\-\\\\-$option" "$work/page" || fail "$dir/ndas-restart-cli.1 says nothing of --$option"
    done
  done
  zcat "$work/ndas-restart/usr/share/man/man1/ndas-restart.1.gz" | grep -q 'searches' || fail "man1/ndas-restart.1 says nothing of the search"
  # The English pages read whole under LANG=C: no Cyrillic, and the button named in English.
  for page in ndas-restart-cli/usr/share/man/man1/ndas-restart-cli.1.gz ndas-restart/usr/share/man/man1/ndas-restart.1.gz; do
    zcat "$work/$page" | LC_ALL=C grep -n '[^ -~]' && fail "$(basename "$page" .gz) has the non-ASCII lines above"
  done
  LC_ALL=C MANWIDTH=80 man -l "$work/ndas-restart/usr/share/man/man1/ndas-restart.1.gz" 2>/dev/null | grep -q 'Restart NDAS' ||
    fail "man1/ndas-restart.1 under LANG=C does not name the button"
  # The example sends the password to the player picked by its prompt, never to every device found.
  for dir in man1 ru/man1; do
    zcat "$work/ndas-restart-cli/usr/share/man/$dir/ndas-restart-cli.1.gz" > "$work/page"
    grep -q 'find | cut' "$work/page" && fail "$dir/ndas-restart-cli.1 restarts every device --find lists"
    grep -q "find | grep \\\\-F \\\\(aq(none) login:\\\\(aq" "$work/page" || fail "$dir/ndas-restart-cli.1 has no example picking the player by its prompt"
  done
  zcat "$work/ndas-restart/usr/share/man/ru/man1/ndas-restart.1.gz" | grep -q 'ищет плееры' || fail "ru/man1/ndas-restart.1 says nothing of the search"

  # The menu entry: English by default with Russian translations, its program in the package;
  # the metainfo valid, naming the entry and the same name.
  desktop=$work/ndas-restart/usr/share/applications/ndas-restart.desktop
  metainfo=$work/ndas-restart/usr/share/metainfo/org.example.ndas_restart.metainfo.xml
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$work/ndas-restart/usr/bin/$exec" ] || fail "the menu entry starts $exec, which the package does not ship"
  # One main category (as freedesktop.org's menu rules count them), or menus show the entry twice.
  mains=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' '\n' |
    grep -cx -e AudioVideo -e Audio -e Video -e Development -e Education -e Game -e Graphics -e Network \
             -e Office -e Science -e Settings -e System -e Utility)
  [ "$mains" = 1 ] || fail "the entry has $mains main categories, not one: $(grep '^Categories=' "$desktop")"
  grep -q '^Categories=Network;' "$desktop" || fail "the entry is not in Network"
  for key in Name GenericName Comment Keywords; do
    grep -q "^${key}\[ru\]=" "$desktop" || fail "the entry has no ${key}[ru]"
    grep "^$key=" "$desktop" | LC_ALL=C grep -q '[^ -~]' && fail "the entry's default $key is not English"
  done
  appstreamcli validate --pedantic --no-net "$metainfo" > "$work/appstream" 2>&1 || fail "appstreamcli rejects the metainfo"
  grep -E '^[EWIP]: ' "$work/appstream" && fail "appstreamcli validate --pedantic reports the above"
  grep -q '<launchable type="desktop-id">ndas-restart.desktop</launchable>' "$metainfo" || fail "the metainfo does not name the menu entry"
  name=$(sed -n 's/^Name=//p' "$desktop")
  grep -q "^  <name>$name</name>" "$metainfo" || fail "the metainfo's name is not the entry's \"$name\""
  name_ru=$(sed -n 's/^Name\[ru\]=//p' "$desktop")
  grep -q "<name xml:lang=\"ru\">$name_ru</name>" "$metainfo" || fail "the metainfo's Russian name is not the entry's \"$name_ru\""
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
  # It names only what its package holds.
  sed -n 's#^ *<binary>\(.*\)</binary>#\1#p' "$metainfo" > "$work/binaries"
  [ -s "$work/binaries" ] || fail "the metainfo provides no program"
  while read -r binary; do
    grep -qx "/usr/bin/$binary" "$work/ndas-restart.files" || fail "the metainfo provides $binary, which ndas-restart does not hold"
  done < "$work/binaries"

  # Reproducible: a second build of the same tree, in another folder, later, and in another
  # umask, time zone and locale, gives the same bytes (the programs alone, with the packaged
  # build's type and flags).
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$linux/CMakeCache.txt")
  if again cmake -S "$root" -B "$work/again" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER=g++ \
       -DNDAS_DPKG_BUILDFLAGS=ON -DNDAS_BUILD_TESTS=OFF > "$work/again.log" 2>&1 &&
     again cmake --build "$work/again" --target package >> "$work/again.log" 2>&1; then
    for deb in "$cli_deb" "$gui_deb" "$linux/SHA256SUMS-$arch"; do
      cmp -s "$deb" "$work/again/$(basename "$deb")" ||
        { fail "$(basename "$deb"): a second build gives other bytes:"; differences "$deb" "$work/again/$(basename "$deb")"; }
    done
  else
    tail -n 20 "$work/again.log"
    fail "the second build failed (its output above)"
  fi
fi

# ---- Windows
for pair in "$win64 win64" "$win32 win32"; do
  set -- $pair
  dir=$1 arch=$2
  zip=$dir/ndas-restart-${version}-$arch.zip
  installer=$dir/ndas-restart-${version}-$arch-setup.exe
  if [ ! -f "$zip" ]; then
    fail "$zip was not made"
    continue
  fi
  case $arch in
    win64) kind='PE32+ executable (%s) x86-64' objdump=x86_64-w64-mingw32-objdump manifest_arch=amd64 ;;
    win32) kind='PE32 executable (%s) Intel 80386' objdump=i686-w64-mingw32-objdump manifest_arch=x86 ;;
  esac
  unzip -Z1 "$zip" > "$work/zipfiles"
  for f in ndas-restart.exe ndas-restart-cli.exe README.txt LICENSE.txt; do
    grep -qx "ndas-restart-${version}-$arch/$f" "$work/zipfiles" || fail "$f is not in $zip"
  done
  # Fixed modes whatever the builder's umask: the folder and the programs rwxr-xr-x, the texts
  # rw-r--r--.
  zipinfo -l "$zip" | awk 'NF >= 9 && $1 ~ /^[-d]/ { print $1, $NF }' > "$work/zipmodes"
  [ "$(wc -l < "$work/zipmodes")" = 5 ] || fail "$zip: not 5 entries with modes: $(cat "$work/zipmodes")"
  while read -r mode entry; do
    case $entry in
      */ | *.exe) want=rwxr-xr-x ;;
      *) want=rw-r--r-- ;;
    esac
    [ "${mode#?}" = "$want" ] || fail "$zip: $entry has mode $mode, not $want"
  done < "$work/zipmodes"
  rm -rf "$work/zip"
  mkdir "$work/zip"
  unzip -q -d "$work/zip" "$zip"
  files=$work/zip/ndas-restart-${version}-$arch
  # Both programs are of the zip's kind (PE32+ x86-64 for win64, PE32 i386 for win32), the window
  # a GUI program and the console program a console one, and they import only Windows' own DLLs.
  for program in "ndas-restart.exe GUI" "ndas-restart-cli.exe console"; do
    set -- $program
    exe=$files/$1 subsystem=$2
    # shellcheck disable=SC2059
    file "$exe" | grep -qF "$(printf "$kind" "$subsystem")" || fail "$zip: $1 is not a $arch $subsystem program"
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || fail "$zip: $1 imports nothing (objdump failed?)"
    for dll in $dlls; do
      case $dll in
        kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | shell32.dll | advapi32.dll | ws2_32.dll | \
        iphlpapi.dll | msvcrt.dll | version.dll | ole32.dll | uxtheme.dll | shcore.dll | api-ms-win-*.dll) ;;
        *) fail "$zip: $1 needs $dll, which Windows does not have" ;;
      esac
    done
    # The manifest: this processor, the project's version, no elevation.
    strings -n 8 "$exe" | tr -s ' \n' ' ' > "$work/manifest"
    grep -q "name=\"ndas-restart\" version=\"$version.0\" processorArchitecture=\"$manifest_arch\"" "$work/manifest" ||
      fail "$zip: $1's manifest identity is not ndas-restart $version.0 for $manifest_arch"
    grep -q 'requestedExecutionLevel level="asInvoker"' "$work/manifest" || fail "$zip: $1's manifest does not ask for asInvoker"
    strings -el "$exe" | grep -qx LegalCopyright || fail "$zip: $1 has no LegalCopyright"
    strings -el "$exe" | grep -qx "$version" || fail "$zip: $1's version resource does not say $version"
    # Every runtime linked into the program has its notice in LICENSE.txt.
    strings -n 6 "$exe" > "$work/strings"
    grep -q 'winpthreads' "$work/strings" && ! grep -q '^2\. winpthreads' "$files/LICENSE.txt" &&
      fail "$zip: $1 holds winpthreads, LICENSE.txt not its notice"
    grep -q 'Mingw-w64 runtime failure' "$work/strings" && ! grep -q '^3\. The mingw-w64 runtime' "$files/LICENSE.txt" &&
      fail "$zip: $1 holds the mingw-w64 runtime, LICENSE.txt not its notice"
    grep -q 'basic_string::_M_create' "$work/strings" && ! grep -q '^4\. The GCC runtime libraries' "$files/LICENSE.txt" &&
      fail "$zip: $1 holds libstdc++, LICENSE.txt not its notice"
  done
  grep -q 'Permission is hereby granted' "$files/LICENSE.txt" && grep -q 'ndas-restart developers' "$files/LICENSE.txt" ||
    fail "$zip: LICENSE.txt lacks the project's MIT notice"
  for text in README.txt LICENSE.txt; do utf8_crlf "$files/$text" "$zip: $text"; done
  tr -d '\r' < "$files/README.txt" > "$work/readme"
  for word in settings.ini Планировщик Address= --find --quiet setup.exe LICENSE.txt; do
    grep -q -- "$word" "$work/readme" || fail "$zip: README.txt says nothing of $word"
  done
  for code in 0 1 2 64 74 130 143; do
    grep -q "^  $code " "$work/readme" || fail "$zip: README.txt does not describe exit status $code"
  done

  # The installer: of the zip's processor, the version in its resource, the same files inside.
  if [ ! -f "$installer" ]; then
    fail "$installer was not made"
  else
    # shellcheck disable=SC2059
    file "$installer" | grep -qF "$(printf "$kind" GUI)" || fail "$installer is not a $arch program"
    strings -el "$installer" | grep -qx "$version" || fail "$installer does not carry version $version"
    rm -rf "$work/setup"
    7z x -y -o"$work/setup" "$installer" > "$work/7z" 2>&1 || { cat "$work/7z"; fail "7z cannot read $installer"; }
    for f in ndas-restart.exe ndas-restart-cli.exe README.txt LICENSE.txt; do
      cmp -s "$work/setup/$f" "$files/$f" || fail "$installer: its $f is not the zip's"
    done
    [ -f "$work/setup/uninstall.exe" ] || fail "$installer holds no uninstaller"
  fi
  sums=SHA256SUMS-$arch
  if [ -f "$dir/$sums" ]; then
    for f in "$(basename "$zip")" "$(basename "$installer")"; do
      grep -q "  $f\$" "$dir/$sums" || fail "$dir/$sums does not list $f"
    done
    (cd "$dir" && sha256sum --quiet -c "$sums") || fail "$dir/$sums does not match"
  else
    fail "$dir/$sums was not made"
  fi

  # Reproducible: a second build of the same tree, in another folder, later, and in another
  # umask, time zone and locale, gives the same zip and installer (the programs alone, with the
  # first build's tool chain and type).
  again=$work/again-$arch
  toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if again cmake -S "$root" -B "$again" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$type" \
       -DNDAS_BUILD_TESTS=OFF > "$again.log" 2>&1 &&
     again cmake --build "$again" --target release >> "$again.log" 2>&1; then
    for f in "$(basename "$zip")" "$(basename "$installer")" "$sums"; do
      cmp -s "$dir/$f" "$again/$f" ||
        { fail "$f: a second build gives other bytes:"; differences "$dir/$f" "$again/$f"; }
    done
  else
    tail -n 20 "$again.log"
    fail "the second $arch build failed (its output above)"
  fi
  rm -rf "$again"
done

[ $failed = 0 ] && echo "packages: all checks passed"
exit $failed
