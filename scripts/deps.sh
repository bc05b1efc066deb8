#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and the locales the
# Windows suites run in; skips what is present.
set -euo pipefail
cd "$(dirname "$0")/.."
pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
  xvfb xauth fonts-dejavu-core fonts-liberation2 imagemagick fonts-wine
  busybox-static iproute2 locales nftables vde2 vde-switch vde-wirefilter nmap strace
  libtelnet-dev hyperfine jq expect inetutils-telnet
  dpkg-dev lintian desktop-file-utils zip unzip file
  nsis p7zip-full appstream man-db x11-utils qt6-translations-l10n
)
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
# The 32-bit Windows build's tests run under Wine's 32-bit side, an i386 package that only a
# machine running 32-bit programs can set up (elsewhere its installation ends in errors).
if sh scripts/runs-32bit.sh >/dev/null; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  pkgs+=(wine32:i386)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows suites meet the Russian system the program is made for, and once a non-Russian one.
for name in ru_RU en_US; do
  locale -a | grep -qix "$name.utf8" || $SUDO localedef -i "$name" -c -f UTF-8 "$name.UTF-8"
done
