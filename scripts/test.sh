#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: Linux native, asan, tsan
# (core suites), the fuzz target for a bounded time, and the 64-bit and 32-bit Windows builds
# under Wine.
# The tests run inside a network namespace that has only loopback, so nothing can reach a network.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

# CMake's own variable for the number of jobs, as on any CMake build; else one per processor.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for preset in linux asan tsan windows windows-x86 fuzz; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo "== packages"
cmake --build --preset linux --target package -j "$jobs"
cmake --build --preset windows --target release -j "$jobs"
cmake --build --preset windows-x86 --target release -j "$jobs"

if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n bash scripts/test-offline.sh
else
  exec sudo unshare -n bash scripts/test-offline.sh
fi
