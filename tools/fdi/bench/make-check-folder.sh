#!/usr/bin/env bash
# Makes a folder of disk images for timing `fdi check` against plain reading
# of the same files: FDI, TRD and SCL images made by the tool, and copies of
# the real samples beside the checkout when they are there.
#   bash tools/fdi/bench/make-check-folder.sh DIR [COUNT] [BUILD_DIR]
# Then, for example:
#   time fdi check DIR                                  (all cores)
#   time fdi check --threads 1 DIR
#   time sh -c 'find DIR -type f -exec cat {} + >/dev/null'
set -euo pipefail
dir=${1:?usage: make-check-folder.sh DIR [COUNT] [BUILD_DIR]}
count=${2:-300}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${3:-$root/build/native}
fdi=$build/tools/fdi/fdi
samples=$root/../shared/samples

mkdir -p "$dir"
seed=$(mktemp -d)
trap 'rm -rf "$seed"' EXIT
"$build/tools/fdi/fdi-demo-files" "$seed/demo.scl"
"$fdi" convert "$seed/demo.scl" "$seed/demo.fdi" >/dev/null
"$fdi" convert "$seed/demo.scl" "$seed/demo.trd" >/dev/null
"$fdi" new "$seed/blank40.fdi" --cylinders 40 >/dev/null
kinds=("$seed/demo.fdi" "$seed/demo.trd" "$seed/demo.scl" "$seed/blank40.fdi")
for sample in VORON1.FDI EyeAche.trd; do
  if [ -f "$samples/$sample" ]; then kinds+=("$samples/$sample"); fi
done

for ((i = 0; i < count; i++)); do
  src=${kinds[i % ${#kinds[@]}]}
  sub=$dir/$((i % 10))
  mkdir -p "$sub"
  cp "$src" "$sub/$i-$(basename "$src")"
done
echo "$dir: $count images, $(du -sh "$dir" | cut -f1)"
