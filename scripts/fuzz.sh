#!/usr/bin/env bash
# Runs each libFuzzer target of the fuzz preset for a bounded time: fuzz.sh [seconds, default 60].
# The corpus in the repo is only read; new inputs and any finding stay in build/fuzz. Fails on a
# finding. Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz/tests/fuzz

for target in telnet_parser player_text; do
  echo "== fuzz: $target for ${seconds}s"
  mkdir -p "$out/${target}_found"
  "$out/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/" \
    "$out/${target}_found" "tests/fuzz/corpus/$target"
done
