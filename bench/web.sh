#!/usr/bin/env bash
# Times the web page against fdi: opening and checking a generated folder of
# TR-DOS images in the page (the libraries in one worker, single-threaded,
# with two small workers reading the files beside them; each file judged
# and its catalogue read for the collection's row) beside
# `fdi check --threads 1` of the same folder (each file read and judged),
# median of RUNS;
# and how long the page takes to show a 1 MB image (a UDI of an 80-cylinder
# two-sided disk: its report, map and catalogue drawn). Says whether the page
# is within 2x of fdi and shows the image within 100 ms. Never fails on a time.
#   bench/web.sh [--count N] [--runs N]   (default 300 images, 3 runs)
# Needs the native and web builds (build/native, build/web).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=300
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --count) count=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "web.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
fdi=$root/build/native/tools/fdi/fdi
page=$root/build/web/varnok.html
for f in "$fdi" "$page"; do
  [ -e "$f" ] || { echo "web.sh: no $f: build the native and web presets first" >&2; exit 2; }
done
build=$root/build/bench-collection
dir=$root/build/web-bench/images-$count
if [ ! -d "$dir" ]; then
  cmake --preset bench -S "$root" -B "$build" >/dev/null
  cmake --build "$build" --target varnok_collection_gen >/dev/null
  mkdir -p "$(dirname "$dir")"
  "$build/bench/varnok_collection_gen" "$dir" "$count" >/dev/null
fi
images=$(find "$dir" -type f | wc -l)
one=$root/build/web-bench/one-megabyte.udi
[ -f "$one" ] || "$fdi" convert "$root/samples/demo.fdi" "$one" >/dev/null

# fdi: the median of the runs, after one that warms the page cache.
"$fdi" check --threads 1 "$dir" >/dev/null || true
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$fdi" check --threads 1 "$dir" >/dev/null || true
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
native=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")

read -r web shown core listed < <(cd "$root/web" && node bench.js "$dir" "$images" "$runs" "$one")
ratio=$(awk -v w="$web" -v n="$native" 'BEGIN { printf "%.2f", (n > 0 ? w / n : 0) }')
echo "$images images, $(du -sh "$dir" | cut -f1): fdi check --threads 1 ${native} ms, the page ${web} ms: ${ratio}x"
awk -v r="$ratio" 'BEGIN { exit !(r <= 2) }' && echo "  within 2x: yes" || echo "  within 2x: no"
core_ratio=$(awk -v w="$core" -v n="$native" 'BEGIN { printf "%.2f", (n > 0 ? w / n : 0) }')
echo "  of the page's time, ${core} ms in the libraries (${core_ratio}x fdi), in the core worker;"
echo "  beside it, the reader workers' reading of the files"
echo "  the table drawn with the folder's duplicates: ${listed} ms"
echo "$(stat -c %s "$one") bytes (UDI) shown by the page in ${shown} ms"
[ "$shown" -le 100 ] && echo "  within 100 ms: yes" || echo "  within 100 ms: no"
