#!/usr/bin/env bash
# Takes PNGs of each front end under Xvfb, at 96 and at 144 dpi, for people to look at (not a
# test): each window after a restart, its log showing the session, against the player emulator
# on loopback. Builds nothing: build first (cmake --preset linux && cmake --build build/linux
# --target ndas-restart player-emulator, and the windows preset for the Win32 shots). Writes
# docs/screenshot-{linux,windows}{,-144dpi}.png. Runs as root: it presses the start button, so
# it runs itself in a network namespace of its own that has only loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${NDAS_SHOT_NAMESPACE:-}" != 1 ]; then
  exec env NDAS_SHOT_NAMESPACE=1 unshare -n bash "$0" "$@"
fi
ip link set lo up
ndas_root=$(pwd)
. scripts/wine-env.sh

linux_bin=${NDAS_LINUX_BIN:-build/linux/ndas-restart}
emulator=${NDAS_EMULATOR_BIN:-build/linux/tools/player-emulator/player-emulator}
player=127.0.0.5
display=:97
screen_w=1024 screen_h=600
win_w=614 win_h=191   # the window's client area at 96 dpi; bare Xvfb has no window manager, so no frame

[ -x "$linux_bin" ] || { echo "no $linux_bin: build the linux preset first" >&2; exit 1; }
[ -x "$emulator" ] || { echo "no $emulator: build the linux preset's player-emulator first" >&2; exit 1; }
command -v Xvfb >/dev/null && [ -x /usr/bin/import ] && command -v xdotool >/dev/null ||
  { echo "needs xvfb, imagemagick and xdotool (scripts/deps.sh)" >&2; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The player: the emulator on loopback, serving every press.
"$emulator" --address "$player" --sessions 0 >/dev/null 2>&1 &
pids+=($!)

Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# press DISPLAY: the start button has the focus when the window opens; one key presses it, and
# the session with the emulator is over within a few seconds.
press() {
  local wid
  wid=$(DISPLAY=$1 xdotool search --sync --onlyvisible --name 'NDAS' | head -n 1)
  DISPLAY=$1 xdotool windowfocus --sync "$wid" key space
  sleep 4
}

# A settings folder of its own, so no one's real configuration is read; its Address line puts
# the emulator's address in the field.
cfg=$(mktemp -d)
mkdir "$cfg/ndas-restart"
printf 'Address=%s\n' "$player" > "$cfg/ndas-restart/settings.ini"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$cfg "$linux_bin" >/dev/null 2>&1 &
pids+=($!)
sleep 3
press "$display"

mkdir -p docs
# The window is centred on the screen.
x=$(( (screen_w - win_w) / 2 )) y=$(( (screen_h - win_h) / 2 ))
/usr/bin/import -display "$display" -window root -crop "${win_w}x${win_h}+${x}+${y}" +repage docs/screenshot-linux.png
echo "docs/screenshot-linux.png"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true; unset 'pids[-1]'

# At 144 dpi: Qt scales the layout by 1.5; the bare root around the window is trimmed away.
DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 XDG_CONFIG_HOME=$cfg "$linux_bin" >/dev/null 2>&1 &
pids+=($!)
sleep 3
press "$display"
/usr/bin/import -display "$display" -window root png:- | convert png:- -trim +repage docs/screenshot-linux-144dpi.png
rm -rf "$cfg"
echo "docs/screenshot-linux-144dpi.png"

# --- Windows: build/windows/ndas-restart.exe under Wine on a display of its own; writes
# docs/screenshot-windows.png. Bare Xvfb has no window manager, so Wine is told to draw the
# frame itself; the throwaway prefix gets the Russian locale the program is used in and Wine's
# own bitmap faces, so the window shows the face it asks for.
win_exe=${NDAS_WINDOWS_EXE:-build/windows/ndas-restart.exe}
if [ -f "$win_exe" ] && command -v wine >/dev/null; then
  win_display=:98
  Xvfb "$win_display" -screen 0 "${screen_w}x${screen_h}x24" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${win_display#:}" ] && break; sleep 0.1; done
  prefix=$(mktemp -d /tmp/ndas-shot-wine.XXXXXX)
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=$win_display
    wineboot -i >/dev/null 2>&1 || true
    if [ -d /usr/share/wine/fonts ]; then ln -sf /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"; fi
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    # The settings file in the prefix's %APPDATA%, with the emulator's address.
    appdata=$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming
    mkdir -p "$appdata/ndas-restart"
    printf 'Address=%s\r\n' "$player" > "$appdata/ndas-restart/settings.ini"
    shoot() {  # $1: the PNG to write
      env LC_ALL=ru_RU.UTF-8 wine "$win_exe" >/dev/null 2>&1 &
      sleep 5
      press "$win_display"
      /usr/bin/import -display "$win_display" -window root png:- | convert png:- -trim +repage "$1"
      wineserver -k 2>/dev/null || true
      wineserver -w
      echo "$1"
    }
    shoot docs/screenshot-windows.png
    # Wine reads the dpi from the registry when its server starts.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver -w
    shoot docs/screenshot-windows-144dpi.png
  )
  rm -rf "$prefix"
fi
