#!/usr/bin/env bash
# Builds the benchmarks and runs each case once, briefly, to show that they
# build and run. Never fails on a time: only a build or run failure fails.
#   bench/run-once.sh [build folder]     (default build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target varnok_bench
"$build/bench/varnok_bench" --benchmark_min_time=0.01
