#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset unless told) and runs every one of them
# at the same time for a bounded time, starting from its seed corpus and its
# crash files.
#   fuzz/run-short.sh [seconds per target]      (default 60)
# Environment: VARNOK_FUZZ_PRESET (fuzz, or fuzz32 for the plug-in's 32-bit
# size_t), VARNOK_FUZZ_BUILD_DIR (default build/<preset>), VARNOK_FUZZ_TIMEOUT
# (seconds one input may take, default 10), VARNOK_FUZZ_RSS_MB (default 2048).
# Exits non-zero when any target reports a finding (crash, failed check,
# sanitizer report, leak, timeout or memory limit); the input that caused it
# is kept in <build>/findings/<target>/ and the fuzzer's log is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
preset=${VARNOK_FUZZ_PRESET:-fuzz}
build=${VARNOK_FUZZ_BUILD_DIR:-build/$preset}
timeout=${VARNOK_FUZZ_TIMEOUT:-10}
rss_mb=${VARNOK_FUZZ_RSS_MB:-2048}

cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build"

targets=()
for source in fuzz/*_target.cpp; do
  name=$(basename "$source" _target.cpp)
  if [ -x "$build/fuzz/fuzz_$name" ]; then targets+=("$name"); fi
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets were built in $build" >&2
  exit 1
fi

pids=()
for name in "${targets[@]}"; do
  work=$build/work/$name
  findings=$build/findings/$name
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$timeout" \
    -rss_limit_mb="$rss_mb" -dict=fuzz/fdi.dict -artifact_prefix="$findings/" \
    -print_final_stats=1 "$work" "fuzz/corpus/$name" "fuzz/crashers/$name" \
    >"$build/work/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  log=$build/work/$name.log
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "fuzz_$name: ${runs:-?} runs in ${seconds} s, ${cov:-no coverage line}, no findings"
  else
    failed=1
    echo "fuzz_$name: FINDING (inputs in $build/findings/$name/)" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$failed"
