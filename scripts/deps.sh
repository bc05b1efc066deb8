#!/usr/bin/env bash
# Installs the Debian packages one group needs, and skips what is present:
#   deps.sh run    building and starting the Linux window, nothing more (scripts/run.sh)
#   deps.sh test   everything (the default): the build of every preset, the tests, the packages,
#                  the benchmarks, and the locales the Windows suites run in (scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
group=${1:-test}

# The window: the tool chain, Qt 6 Widgets, fontconfig, a face with Cyrillic letters that the
# layout's captions were measured in, Qt's own Russian texts, and dpkg-buildflags for the
# hardening flags of the linux presets.
run_pkgs=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev libgl-dev libfontconfig-dev
  fonts-liberation2 qt6-translations-l10n
)
# The rest of what the test command needs.
test_pkgs=(
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
  xvfb xauth fonts-dejavu-core imagemagick fonts-wine xdotool
  busybox-static iproute2 locales nftables vde2 vde-switch vde-wirefilter nmap strace
  libtelnet-dev hyperfine jq expect inetutils-telnet
  lintian desktop-file-utils zip unzip file
  nsis p7zip-full appstream man-db x11-utils
)
case $group in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: deps.sh [run|test]" >&2; exit 2 ;;
esac

# Root's commands, through sudo for anyone else; asked for only when something is missing.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "deps.sh: installing needs root: run it as root, or install sudo first (as root: apt-get install sudo)" >&2
    exit 1
  fi
}
# The 32-bit Windows build's tests run under Wine's 32-bit side, an i386 package that only a
# machine running 32-bit programs can set up (elsewhere its installation ends in errors).
if [ "$group" = test ] && sh scripts/runs-32bit.sh >/dev/null; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  pkgs+=(wine32:i386)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root apt-get update -qq
  # Through env: sudo does not pass the caller's environment on.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$group" = test ] || exit 0
# The Windows suites meet the Russian system the program is made for, and once a non-Russian one.
for name in ru_RU en_US; do
  locale -a | grep -qix "$name.utf8" || as_root localedef -i "$name" -c -f UTF-8 "$name.UTF-8"
done
