#!/usr/bin/env bash
# Times fdi's collection commands on a generated folder of TR-DOS images
# against reading (and copying) the same files, and says whether they keep up:
# check (also with --json, which adds each file's checksums) and dupes at 80 %
# or more of the throughput of reading every file in parallel, batch convert
# at 50 % or more of copying every file in parallel.
# Never fails on a time; only a build, generation or usage error fails it.
#
#   bench/collection.sh [--count N] [--dir DIR] [--fdi PATH] [--build DIR] [--runs N]
#
#   --count N    images in the folder (default 3000)
#   --dir DIR    the image folder (default build/collection); made when missing,
#                reused when it holds a folder of this script's of the same count
#   --fdi PATH   the fdi binary to time (default build/native/tools/fdi/fdi)
#   --build DIR  build folder of the generator, bench preset (default build/bench-collection)
#   --runs N     timed runs of each command, the median is shown (default 3)
#
# Every file is read once before the timings, so that all runs read from the
# page cache; a run that writes gets a fresh output folder (DIR.out), with the
# dirty pages of the one before flushed first. The output folders are
# removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
count=3000
dir=$root/build/collection
fdi=$root/build/native/tools/fdi/fdi
build=$root/build/bench-collection
runs=3

usage() {
  sed -n '/^#   bench/,/^#   --runs/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
positive() { [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "collection.sh: $1 takes a positive number" >&2; exit 2; }; }

while [ $# -gt 0 ]; do
  case $1 in
    --count) [ $# -ge 2 ] || usage; positive --count "$2"; count=$2; shift 2 ;;
    --dir) [ $# -ge 2 ] || usage; dir=$(absolute "$2"); shift 2 ;;
    --fdi) [ $# -ge 2 ] || usage; fdi=$(absolute "$2"); shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$(absolute "$2"); shift 2 ;;
    --runs) [ $# -ge 2 ] || usage; positive --runs "$2"; runs=$2; shift 2 ;;
    -h|--help) usage ;;
    *) echo "collection.sh: unknown argument '$1'" >&2; usage ;;
  esac
done
dir=${dir%/}
out=$dir.out
jobs=$(nproc)

if [ ! -x "$fdi" ]; then
  echo "collection.sh: no fdi at $fdi (build it, or give --fdi PATH)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT
log=$work/stderr

# --- The folder -------------------------------------------------------------

# The generator's source and the count name a folder; any change of either
# makes it anew.
stamp="count=$count generator=$(cksum <"$root/bench/collection_gen.cpp" | cut -d' ' -f1)"
if [ -f "$dir/.collection" ] && [ "$(cat "$dir/.collection")" = "$stamp" ]; then
  echo "Reusing $dir ($count images)"
else
  if [ -d "$dir" ] && [ ! -f "$dir/.collection" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "collection.sh: $dir holds files that this script did not make; give another --dir" >&2
    exit 2
  fi
  echo "Building the generator in $build"
  if ! { cmake --preset bench -S "$root" -B "$build" &&
         cmake --build "$build" --target varnok_collection_gen; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 2
  fi
  echo "Generating $count images in $dir"
  t0=$(date +%s%N)
  rm -rf "$dir"
  "$build/bench/varnok_collection_gen" "$dir" "$count"
  # The FDIs of TRDs that the tool itself converts: duplicates at the level
  # of sectors.
  (cd "$dir" && tr '\t\n' '\0\0' <.collection-convert |
     xargs -0 -r -n 2 -P "$jobs" "$fdi" convert >/dev/null)
  echo "$stamp" >"$dir/.collection"
  sync  # so that writing the folder back does not overlap the timings
  echo "  done in $(( ($(date +%s%N) - t0) / 1000000 )) ms"
fi

list=$work/files
(cd "$dir" && find . -type f \( -name '*.trd' -o -name '*.fdi' -o -name '*.scl' \) -print0) >"$list"
files=$(tr -cd '\0' <"$list" | wc -c)
bytes=$(cd "$dir" && xargs -0 stat -c %s <"$list" | awk '{s += $1} END {printf "%d", s}')
per=$(( (files + jobs * 4 - 1) / (jobs * 4) ))  # files per cat or cp: 4 batches a core
if [ "$files" -ne "$count" ]; then
  echo "collection.sh: $dir holds $files images, not $count" >&2
  exit 2
fi
awk -v f="$files" -v b="$bytes" -v j="$jobs" -v d="$dir" 'BEGIN {
  printf "%d images, %.1f MB, in %s; %d cores\n", f, b / 1e6, d, j }'
while IFS=$'\t' read -r level _ _; do echo "$level"; done <"$dir/.collection-groups" |
  sort | uniq -c | awk '{printf "  %s %s", $1, $2} END {print "  (planned pairs; apart: one byte differs)"}'

# --- The commands -----------------------------------------------------------

read_serial() { (cd "$dir" && xargs -0 cat <"$list" >/dev/null); }
read_parallel() { (cd "$dir" && xargs -0 -P "$jobs" -n "$per" cat <"$list" >/dev/null); }
copy_parallel() {
  (cd "$dir" && find . -type d -print0 | (cd "$out" && xargs -0 mkdir -p) &&
     xargs -0 -P "$jobs" -n "$per" cp --parents -t "$out" <"$list")
}
# The same, each copy then flushed to the disk as fdi's all-or-nothing
# writes do (sync FILE... calls fsync on each): what durable writing costs.
copy_sync_parallel() {
  copy_parallel && (cd "$out" && xargs -0 -P "$jobs" -n "$per" sync <"$list")
}
fdi_check() { "$fdi" check "$dir"; }
fdi_check_json() { "$fdi" check --json "$dir"; }
fdi_dupes() { "$fdi" dupes "$dir"; }
convert_fdi() { "$fdi" convert --to fdi "$dir" -C "$out"; }
convert_trd() { "$fdi" convert --to trd "$dir" -C "$out"; }

fresh_output() { rm -rf "$out"; mkdir -p "$out"; sync; }
nothing() { :; }

declare -A ns status summary
# measure NAME PREPARE COMMAND: the median of the runs' times in ns, the last
# run's exit status and the last line it printed.
measure() {
  local name=$1 prepare=$2 command=$3 r t0 t1 rc times=()
  for ((r = 0; r < runs; r++)); do
    "$prepare"
    rc=0
    t0=$(date +%s%N)
    "$command" >"$work/stdout" 2>>"$log" || rc=$?
    t1=$(date +%s%N)
    times+=($((t1 - t0)))
  done
  ns[$name]=$(printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}')
  status[$name]=$rc
  summary[$name]=$(tail -n 1 "$work/stdout")
}

has_dupes=0
"$fdi" help dupes >/dev/null 2>&1 && has_dupes=1
has_batch=0
"$fdi" convert --help 2>&1 | grep -qE '(^|[ ,])-C([ ,]|$)' && has_batch=1

echo "Warm-up read, then $runs runs of each"
read_parallel
measure "cat, serial" nothing read_serial
measure "cat, parallel" nothing read_parallel
measure "cp, parallel" fresh_output copy_parallel
measure "cp + sync, parallel" fresh_output copy_sync_parallel
measure "fdi check" nothing fdi_check
measure "fdi check --json" nothing fdi_check_json
[ "$has_dupes" = 1 ] && measure "fdi dupes" nothing fdi_dupes
[ "$has_batch" = 1 ] && measure "fdi convert --to fdi" fresh_output convert_fdi
[ "$has_batch" = 1 ] && measure "fdi convert --to trd" fresh_output convert_trd

# --- The table --------------------------------------------------------------

mbps() { awk -v b="$bytes" -v t="$1" 'BEGIN {printf "%.1f", b * 1000 / t}'; }
read_mbps=$(mbps "${ns[cat, parallel]}")
copy_mbps=$(mbps "${ns[cp, parallel]}")
verdicts=()

echo
printf '%-22s %9s %9s  %s\n' command "time s" "MB/s" "ratio"
row() {  # NAME [BASELINE_NAME BASELINE_MBPS GOAL_PERCENT]
  local name=$1 m ratio=""
  if [ -z "${ns[$name]+set}" ]; then
    printf '%-22s %9s %9s  %s\n' "$name" - - "not available in this fdi"
    verdicts+=("$name: not available in this fdi")
    return
  fi
  m=$(mbps "${ns[$name]}")
  if [ $# -gt 1 ]; then
    ratio=$(awk -v a="$m" -v b="$3" 'BEGIN {printf "%.0f", 100 * a / b}')
    if [ "$ratio" -ge "$4" ]; then
      verdicts+=("$name: $ratio % of $2 (goal >= $4 %): holds")
    else
      verdicts+=("$name: $ratio % of $2 (goal >= $4 %): MISSED")
    fi
    ratio="$ratio % of $2"
  fi
  if [ "${status[$name]}" != 0 ]; then ratio="$ratio (exit status ${status[$name]})"; fi
  awk -v n="$name" -v t="${ns[$name]}" -v m="$m" -v r="$ratio" \
    'BEGIN {printf "%-22s %9.3f %9s  %s\n", n, t / 1e9, m, r}'
}
row "cat, serial"
row "cat, parallel"
row "cp, parallel"
row "cp + sync, parallel"
row "fdi check" "cat, parallel" "$read_mbps" 80
row "fdi check --json" "cat, parallel" "$read_mbps" 80
if [ "$has_dupes" = 1 ]; then row "fdi dupes" "cat, parallel" "$read_mbps" 80; else row "fdi dupes"; fi
if [ "$has_batch" = 1 ]; then
  row "fdi convert --to fdi" "cp, parallel" "$copy_mbps" 50
  row "fdi convert --to trd" "cp, parallel" "$copy_mbps" 50
else
  row "fdi convert -C"
fi

echo
echo "MB/s: the folder's image bytes over the time (for cp and convert, bytes read)."
echo "cp + sync flushes every copy to the disk, as fdi's writes do; it is shown, not a goal's base."
if [ "$has_batch" = 1 ]; then
  awk -v s="${ns[cp + sync, parallel]}" -v f="${ns[fdi convert --to fdi]}" \
      -v t="${ns[fdi convert --to trd]}" 'BEGIN {
    printf "Against cp + sync: fdi convert --to fdi %.0f %%, --to trd %.0f %%\n", 100 * s / f, 100 * s / t }'
fi
printf '%s\n' "${verdicts[@]}"
# Whether dupes found the planned duplicates: each pair of the folder's list
# in one group of its level, and the near-duplicates in none together.
if [ "$has_dupes" = 1 ]; then
  echo
  (cd "$dir" && "$fdi" dupes --json . 2>>"$log") | awk -F'\t' '
    FNR == NR {
      if (!match($0, /"same":"[a-z]+"/)) next
      level = substr($0, RSTART + 8, RLENGTH - 9)
      g++
      rest = substr($0, index($0, "\"images\""))
      while (match(rest, /"\.\/[^"]*"/)) {
        path = substr(rest, RSTART + 3, RLENGTH - 4)
        of[path] = of[path] " " g; kind[g] = level
        rest = substr(rest, RSTART + RLENGTH)
      }
      next
    }
    {
      planned[$1]++
      n = split(of[$2], a, " "); together = 0
      for (i = 1; i <= n; i++)
        if (index(of[$3] " ", " " a[i] " ") && ($1 == "apart" || kind[a[i]] == $1)) together = 1
      if ($1 == "apart" ? !together : together) found[$1]++
      else if (wrong++ < 5) printf "  not as planned: %s %s %s\n", $1, $2, $3
    }
    END {
      printf "fdi dupes --json against the planned duplicates:"
      for (l in planned) printf " %s %d/%d", l, found[l], planned[l]
      print wrong ? "" : " (all as planned)"
    }' - "$dir/.collection-groups"
fi

echo
echo "What the fdi commands said last:"
for name in "fdi check" "fdi check --json" "fdi dupes" "fdi convert --to fdi" "fdi convert --to trd"; do
  if [ -n "${summary[$name]+set}" ]; then printf '  %-22s %s\n' "$name:" "${summary[$name]}"; fi
done
if [ -s "$log" ]; then
  echo "Their messages on stderr (first 10 lines):"
  head -n 10 "$log" | sed 's/^/  /'
fi
