#!/usr/bin/env bash
# The main job on the bundled sample, as a host would run it: build
# everything, load samples/demo.fdi through Varnok.dll (the stand-in host
# under Wine), save it back, write the preview, and show what the saved
# image holds. Results go to build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake --preset native >/dev/null
cmake --build --preset native
cmake --preset win32 >/dev/null
cmake --build --preset win32

trap 'WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k 2>/dev/null || true' EXIT

out=build/demo
mkdir -p "$out"
sample=${1:-samples/demo.fdi}
build/win32/wine-run.sh build/win32/varnok-host.exe roundtrip \
  "$PWD/$sample" "$PWD/$out/saved.fdi" "$PWD/$out/preview.bmp"
echo
build/native/tools/fdi/fdi info "$out/saved.fdi"
