#!/bin/sh
# Makes the two Debian packages from a build, and SHA256SUMS-ARCH beside them:
#   ndas-restart-cli  the console program (libc and the C++ runtime only)
#   ndas-restart      the window, its menu entry, icons and metainfo
# Each install component goes into a stage of its own; the programs are stripped as dh_strip
# strips them; every file is root's, of fixed modes and dated SOURCE_DATE_EPOCH (the changelog's
# latest entry), so that two runs over the same build give the same bytes.
#   SOURCE_DATE_EPOCH=... sh make-debs.sh BUILD_DIR VERSION OUT_DIR
set -eu
build=$1 version=$2 out=$3
: "${SOURCE_DATE_EPOCH:?the date of the latest changelog entry, as seconds}"
export SOURCE_DATE_EPOCH
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022
mkdir -p "$work/shlibs/debian" "$out"
printf 'Source: ndas-restart\n\nPackage: ndas-restart\nArchitecture: any\n' > "$work/shlibs/debian/control"

maintainer="ndas-restart developers <dev@ndas-restart.example>"
about=" When the NDAS (network direct-attached storage) service of a media player
 whose firmware has Telnet enabled stops working, this program logs in to the
 player over Telnet as root, unloads and reloads its three NDAS kernel modules
 and checks that they are loaded again. Its texts are Russian."

for name in ndas-restart-cli ndas-restart; do
  root=$work/$name
  case $name in
    ndas-restart-cli)
      component=cli
      summary="restarts the NDAS service of network media players (console)"
      more=" .
 This package holds the console program ndas-restart-cli, for schedules
 (cron, systemd timers) and scripts: it restarts several players at once,
 finds the players in the local networks (--find) and says the outcome in its
 exit status. It needs no graphical system."
      ;;
    ndas-restart)
      component=gui
      summary="restarts the NDAS service of a network media player (window)"
      more=" .
 This package holds the window ndas-restart and its menu entry. It depends on
 ndas-restart-cli, so that the console program stays where the one package of
 earlier versions had put it."
      ;;
  esac
  DESTDIR=$root cmake --install "$build" --component $component --prefix /usr > /dev/null
  for program in "$root"/usr/bin/*; do
    strip --remove-section=.comment --remove-section=.note "$program"
  done

  # The libraries the programs need, by the versions their symbols ask for.
  depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "-e$root/usr/bin/$name" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  [ -n "$depends" ] || { echo "make-debs.sh: dpkg-shlibdeps found no dependencies of $name" >&2; exit 1; }

  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  chmod 0755 "$root"/usr/bin/*
  mkdir -m 0755 "$root/DEBIAN"
  (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
  size=$(du -sk --apparent-size "$root/usr" | cut -f1)
  {
    echo "Package: $name"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $size"
    case $name in
      ndas-restart-cli)
        echo "Depends: $depends"
        # Up to 0.2.0 the one package ndas-restart held the console program too.
        echo "Breaks: ndas-restart (<< 0.3.0)"
        echo "Replaces: ndas-restart (<< 0.3.0)"
        ;;
      ndas-restart)
        echo "Depends: ndas-restart-cli (= $version), $depends"
        echo "Recommends: qt6-translations-l10n"
        ;;
    esac
    echo "Section: net"
    echo "Priority: optional"
    echo "Homepage: https://ndas-restart.example/"
    echo "Description: $summary"
    echo "$about"
    echo "$more"
  } > "$root/DEBIAN/control"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/${name}_${version}_${arch}.deb" > /dev/null
done
rm -f "$out/SHA256SUMS"
(cd "$out" && sha256sum "ndas-restart-cli_${version}_${arch}.deb" "ndas-restart_${version}_${arch}.deb" > SHA256SUMS-$arch)
echo "made $out/ndas-restart-cli_${version}_${arch}.deb, $out/ndas-restart_${version}_${arch}.deb, SHA256SUMS-$arch"
