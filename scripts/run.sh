#!/usr/bin/env bash
# Installs what is missing, builds the Linux program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target ndas-restart
exec ./build/linux/ndas-restart "$@"
