#!/usr/bin/env bash
# Regenerates samples/demo.fdi, the bundled demo disk, with the fdi tool: the
# files (a BASIC program, a picture and a text, all made by fdi-demo-files)
# go into an SCL archive, which fdi stores on a blank formatted TR-DOS disk.
#   bash samples/make-demo.sh [BUILD_DIR]     (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
tools=$build/tools/fdi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tools/fdi-demo-files" "$work/demo.scl"
"$tools/fdi" convert "$work/demo.scl" samples/demo.fdi --label VARNOK
"$tools/fdi" check samples/demo.fdi
