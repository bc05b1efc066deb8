#!/usr/bin/env bash
# Takes a PNG of each front end under Xvfb, for people to look at (not a test). Builds nothing:
# build first (cmake --preset linux && cmake --build build/linux). Writes docs/screenshot-linux.png.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_bin=${NDAS_LINUX_BIN:-build/linux/ndas-restart}
display=:97
screen_w=1024 screen_h=600
win_w=614 win_h=191   # the window's client area at 96 dpi; bare Xvfb has no window manager, so no frame

[ -x "$linux_bin" ] || { echo "no $linux_bin: build the linux preset first" >&2; exit 1; }
command -v Xvfb >/dev/null && [ -x /usr/bin/import ] || { echo "needs xvfb and imagemagick (scripts/deps.sh)" >&2; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# A settings folder of its own, so no one's real configuration is read; the program dials
# nothing unless its start button is pressed.
cfg=$(mktemp -d)
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$cfg "$linux_bin" >/dev/null 2>&1 &
pids+=($!)
sleep 3

mkdir -p docs
# The window is centred on the screen.
x=$(( (screen_w - win_w) / 2 )) y=$(( (screen_h - win_h) / 2 ))
/usr/bin/import -display "$display" -window root -crop "${win_w}x${win_h}+${x}+${y}" +repage docs/screenshot-linux.png
rm -rf "$cfg"
echo "docs/screenshot-linux.png"
