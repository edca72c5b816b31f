#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset unless told) and runs each of them for
# its own bounded time, starting from its seed corpus and its crash files.
#   fuzz/run-short.sh [seconds]
# Each target has its time in the table below; a seconds argument (or
# VARNOK_FUZZ_SECONDS) gives every target that time instead. Each target runs
# on a core of its own: at most VARNOK_FUZZ_JOBS targets at a time (default:
# the number of cores), the others after them.
# Environment: VARNOK_FUZZ_PRESET (fuzz, or fuzz32 for the plug-in's 32-bit
# size_t), VARNOK_FUZZ_BUILD_DIR (default build/<preset>), VARNOK_FUZZ_TIMEOUT
# (seconds one input may take, default 10), VARNOK_FUZZ_RSS_MB (default 2048).
# Exits non-zero when any target reports a finding (crash, failed check,
# sanitizer report, leak, timeout or memory limit); the input that caused it
# is kept in <build>/findings/<target>/ and the fuzzer's log is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Seconds per target. chunk, the chunk scan alone, reaches all its coverage in
# a second and finds no new features after about 25 s; load and save still
# find some at 60 s.
declare -A target_seconds=([chunk]=30 [load]=60 [save]=60)
default_seconds=60

all_seconds=${1:-${VARNOK_FUZZ_SECONDS:-}}
preset=${VARNOK_FUZZ_PRESET:-fuzz}
build=${VARNOK_FUZZ_BUILD_DIR:-build/$preset}
timeout=${VARNOK_FUZZ_TIMEOUT:-10}
rss_mb=${VARNOK_FUZZ_RSS_MB:-2048}
jobs=${VARNOK_FUZZ_JOBS:-$(nproc)}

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

seconds_of() { echo "${all_seconds:-${target_seconds[$1]:-$default_seconds}}"; }

# Longest first, so that a shorter one fills a core when there are fewer
# cores than targets.
mapfile -t targets < <(for name in "${targets[@]}"; do echo "$(seconds_of "$name") $name"; done |
                       sort -k1,1nr -k2 | cut -d' ' -f2)

start=$SECONDS
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  work=$build/work/$name
  findings=$build/findings/$name
  rm -rf "$work" "$build/work/$name.status"
  mkdir -p "$work" "$findings"
  (
    status=0
    "$build/fuzz/fuzz_$name" -max_total_time="$(seconds_of "$name")" -timeout="$timeout" \
      -rss_limit_mb="$rss_mb" -dict=fuzz/fdi.dict -artifact_prefix="$findings/" \
      -print_final_stats=1 "$work" "fuzz/corpus/$name" "fuzz/crashers/$name" \
      >"$build/work/$name.log" 2>&1 || status=$?
    echo "$status" >"$build/work/$name.status"
  ) &
done
wait

failed=0
for name in "${targets[@]}"; do
  log=$build/work/$name.log
  if [ "$(cat "$build/work/$name.status" 2>/dev/null)" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "fuzz_$name: ${runs:-?} runs in $(seconds_of "$name") s, ${cov:-no coverage line}, no findings"
  else
    failed=1
    echo "fuzz_$name: FINDING (inputs in $build/findings/$name/)" >&2
    tail -n 60 "$log" >&2
  fi
done
echo "fuzz runs: $((SECONDS - start)) s in all, at most $jobs at a time"
exit "$failed"
