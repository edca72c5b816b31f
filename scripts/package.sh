#!/usr/bin/env bash
# Builds the release packages, checks them, and puts them in build/packages/:
#   Varnok-<version>-win32.zip                  Varnok.dll, fdi.exe, README.md, docs/*.png
#   varnok-fdi_<version>_<arch>.deb             fdi for Debian and Ubuntu
#   varnok-fdi-<version>-linux-<processor>.tar.gz   the same files, to unpack under a prefix
# each with a .sha256 file beside it, and in build/packages/debug/ the debug
# information of every binary in them (Varnok.dll.debug, fdi.exe.debug,
# fdi.debug), which their debug links name: keep it for crash reports.
# The packages come from the native and win32 presets' builds (configured and
# built here when they are not yet), and the checks are their Package.* tests
# (packaging/packaging.cmake). The same as `cpack --preset native` and
# `cpack --preset win32`, with the checks. Installs nothing: run
# scripts/install-deps.sh first on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! bash scripts/install-deps.sh --check; then
  echo "package.sh: install what the builds need first: bash scripts/install-deps.sh" >&2
  exit 2
fi
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

out=build/packages
rm -rf "$out"
mkdir -p "$out/debug"
for preset in native win32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  # Not the test preset: its JUnit file is that of the whole run (scripts/test.sh).
  ctest --test-dir build/"$preset" -R '^Package\.' -j "$CMAKE_BUILD_PARALLEL_LEVEL" --output-on-failure
  cp build/"$preset"/packages/* "$out"/
  cp build/"$preset"/debug/*.debug "$out"/debug/
done
echo "== packages in $out"
ls -l "$out" "$out"/debug
