#!/usr/bin/env bash
# Makes a copy of FILE with one fault, by a sed script, and runs COMMAND with
# the copy as its last argument: a case of a check that must name the fault.
# Fails when the script changes nothing, so that a case cannot pass unedited.
#   with-fault.sh FILE COPY SED_SCRIPT COMMAND...
set -euo pipefail
file=$1 copy=$2 script=$3
shift 3
mkdir -p "$(dirname "$copy")"
sed -e "$script" "$file" >"$copy.$$"
if cmp -s "$file" "$copy.$$"; then
  rm -f "$copy.$$"
  echo "with-fault.sh: the script $script changes nothing in $file" >&2
  exit 2
fi
mv "$copy.$$" "$copy"
exec "$@" "$copy"
