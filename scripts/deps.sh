#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need; skips what is present.
set -euo pipefail
pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
  xvfb xauth fonts-dejavu-core fonts-liberation2 imagemagick fonts-wine
  busybox-static iproute2
  libtelnet-dev hyperfine jq expect inetutils-telnet
  dpkg-dev lintian desktop-file-utils zip unzip file
)
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
# The 32-bit Windows build's tests run under Wine's 32-bit side, an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
