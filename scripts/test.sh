#!/usr/bin/env bash
# Installs what is missing, then builds every preset and runs every test (scripts/test-offline.sh):
# Linux native, asan, tsan (core suites), the fuzz target for a bounded time, the packages, and
# the 64-bit and 32-bit Windows builds under Wine, the suites of a build beside the builds still
# to come.
# It all runs inside a network namespace that has only loopback, so nothing can reach a network;
# each suite gets a namespace of its own inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n bash scripts/test-offline.sh
else
  exec sudo --preserve-env=CMAKE_BUILD_PARALLEL_LEVEL,NDAS_TEST_SLOTS,NDAS_NO_32BIT unshare -n bash scripts/test-offline.sh
fi
