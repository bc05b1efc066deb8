#!/usr/bin/env bash
# Installs what the window needs and is missing (not the test tool chain), builds the Linux window
# alone (build/window) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake --preset window >/dev/null
cmake --build --preset window --target ndas-restart
exec ./build/window/ndas-restart "$@"
