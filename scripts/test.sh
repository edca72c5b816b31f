#!/usr/bin/env bash
# Builds everything and runs every test: the native core and tools, the
# Windows build under Wine, the sanitizer build with the fuzz corpus replay,
# short fuzz runs and one brief benchmark run. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

log=$(mktemp)
# Wine's server outlives the tests by a few minutes; end it with us.
stop_wine() {
  for prefix in build/*/wineprefix; do
    [ -d "$prefix" ] && WINEPREFIX="$PWD/$prefix" wineserver -k 2>/dev/null || true
  done
}
trap 'rm -f "$log"; stop_wine' EXIT

run_workflow() {
  echo "== $1"
  cmake --workflow --preset "$1" 2>&1 | tee -a "$log"
}

run_workflow native
run_workflow win32
if grep -q '"name": "asan"' CMakePresets.json; then run_workflow asan; fi
if [ -f fuzz/run-short.sh ]; then
  echo "== short fuzz runs"
  bash fuzz/run-short.sh "${VARNOK_FUZZ_SECONDS:-60}"
fi
if [ -f bench/run-once.sh ]; then
  echo "== benchmark, one brief run"
  bash bench/run-once.sh
fi

# ctest prints "N% tests passed, F tests failed out of T" per workflow.
awk '/tests passed, [0-9]+ tests failed out of/ {
       failed += $4; total += $NF
     }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$log"
