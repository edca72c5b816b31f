#!/usr/bin/env bash
# Long local fuzzing: every target with several workers in the background,
# each bounded by -max_total_time so that the runs end by themselves.
#   fuzz/run-long.sh [seconds] [workers per target] [target...]
# (default 3600 s, 3 workers, every target).
# VARNOK_FUZZ_PRESET and VARNOK_FUZZ_BUILD_DIR as for run-short.sh.
# Corpora grow in <build>/long/<target>/corpus (kept between runs), findings
# land in <build>/long/<target>/findings/, logs in <build>/long/<target>/.
# Prints the process id of each target's libFuzzer driver.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-3600}
workers=${2:-3}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for source in fuzz/*_target.cpp; do targets+=("$(basename "$source" _target.cpp)"); done
fi
preset=${VARNOK_FUZZ_PRESET:-fuzz}
build=${VARNOK_FUZZ_BUILD_DIR:-build/$preset}

cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" >/dev/null

for name in "${targets[@]}"; do
  dir=$build/long/$name
  mkdir -p "$dir/corpus" "$dir/findings"
  (
    cd "$dir"
    exec "$OLDPWD/$build/fuzz/fuzz_$name" -jobs="$workers" -workers="$workers" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -dict="$OLDPWD/fuzz/fdi.dict" -artifact_prefix=findings/ -print_final_stats=1 \
      corpus "$OLDPWD/fuzz/corpus/$name" "$OLDPWD/fuzz/crashers/$name" >driver.log 2>&1
  ) &
  echo "fuzz_$name: pid $! in $dir"
done
