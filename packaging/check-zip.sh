#!/usr/bin/env bash
# Checks the Windows release zip: under one folder named after the zip,
# exactly Varnok.dll, fdi.exe, README.md, the web page varnok.html (see
# check_page) and the preview pictures; Varnok.dll
# with exactly the plug-in's four exports at their ordinals and imports from
# KERNEL32 and msvcrt only; fdi.exe with imports from system DLLs only; both
# stripped, with a debug link to their debug file in DEBUG_DIR and a version
# resource of VERSION that names the file and the product.
# Prints every problem and exits 1, or prints "<zip>: a good release".
#   check-zip.sh OBJDUMP OBJCOPY WINDRES ZIP VERSION DEBUG_DIR
set -uo pipefail
objdump=$1 objcopy=$2 windres=$3 zip=$4 version=$5 debug_dir=$6
. "$(dirname "$0")/check-binary.sh"

# The plug-in's exports: ordinal and name.
plugin_exports='1 ReleaseData
2 SaveSpectrum
3 LoadSpectrum
4 RegisterLoadSpectrum'
# The DLLs the plug-in may import (README: system DLLs only, and those that
# Windows XP has), and those fdi.exe may import.
plugin_imports='kernel32.dll msvcrt.dll'
system_dlls='kernel32.dll msvcrt.dll advapi32.dll user32.dll gdi32.dll shell32.dll ole32.dll
oleaut32.dll ws2_32.dll ntdll.dll bcrypt.dll shlwapi.dll'
files='Varnok.dll
fdi.exe
README.md
varnok.html
docs/preview.png
docs/disk-4x.png'

problems=()
problem() { problems+=("$*"); }

top=$(basename "$zip" .zip)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! unzip -q "$zip" -d "$tmp"; then
  echo "$zip: not a zip file"
  exit 1
fi

# The files: exactly those above, under the one top folder.
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(sed "s|^|$top/|" <<<"$files" | sort)
while read -r f; do problem "$f is missing"; done < <(comm -13 <(echo "$listed") <(echo "$expected") | grep .)
while read -r f; do problem "$f is not a release file"; done < <(comm -23 <(echo "$listed") <(echo "$expected") | grep .)

# Exports as "ordinal name": the export address table's base plus each name's index.
exports() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && match($0, /^\t\[ *[0-9]+\] /) {
      index_ = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", index_); print index_ + base, $NF; next }
    names && !/^\t/ { names = 0 }' | sort -n
}
# Entries of the export address table, with or without a name.
export_entries() {
  "$objdump" -p "$1" | awk '/^\t\[ *[0-9]+\] \+base\[/ { n++ } END { print n + 0 }'
}
imports() {
  "$objdump" -p "$1" | awk '/^\tDLL Name: / { print tolower($3) }' | sort -u
}
# A value of the version resource, as windres decompiles it.
version_value() {
  sed -n "s/^ *VALUE \"$2\", \"\\(.*\\)\"\$/\\1/p" "$1"
}

check_version_resource() {  # FILE
  local file=$1 name=${1##*/} rc=$tmp/${1##*/}.rc numbers key value
  "$windres" --input-format=coff -i "$file" -O rc -o "$rc" 2>/dev/null
  if ! grep -q ' VERSIONINFO$' "$rc" 2>/dev/null; then
    problem "$name: no version resource"
    return
  fi
  numbers="$(tr . ' ' <<<"$version" | awk '{ printf "%d, %d, %d, 0", $1, $2, $3 }')"
  for key in FILEVERSION PRODUCTVERSION; do
    value=$(sed -n "s/^ *$key //p" "$rc")
    [ "$value" = "$numbers" ] || problem "$name: $key $value, not $numbers"
  done
  for key in FileVersion ProductVersion; do
    value=$(version_value "$rc" $key)
    [ "$value" = "$version" ] || problem "$name: $key \"$value\", not \"$version\""
  done
  value=$(version_value "$rc" OriginalFilename)
  [ "$value" = "$name" ] || problem "$name: OriginalFilename \"$value\", not \"$name\""
  value=$(version_value "$rc" ProductName)
  [ "$value" = Varnok ] || problem "$name: ProductName \"$value\", not \"Varnok\""
  [ -n "$(version_value "$rc" FileDescription)" ] || problem "$name: no FileDescription"
}

check_imports() {  # FILE ALLOWED
  local file=$1 allowed=" $(echo $2) " dll
  for dll in $(imports "$file"); do
    [[ $allowed == *" $dll "* ]] || problem "${file##*/}: imports from $dll"
  done
}

dll=$tmp/$top/Varnok.dll
if [ -f "$tmp/$top/varnok.html" ]; then
  while read -r p; do problem "$p"; done < <(check_page "$tmp/$top/varnok.html" "$version")
fi
exe=$tmp/$top/fdi.exe
if [ -f "$dll" ]; then
  got=$(exports "$dll")
  entries=$(export_entries "$dll")
  if [ "$got" != "$plugin_exports" ] || [ "$entries" != 4 ]; then
    problem "Varnok.dll: exports ($entries entries) $(echo ${got:-none}), not $(echo $plugin_exports)"
  fi
  check_imports "$dll" "$plugin_imports"
fi
[ -f "$exe" ] && check_imports "$exe" "$system_dlls"
for f in "$dll" "$exe"; do
  [ -f "$f" ] || continue
  while read -r p; do problem "$p"; done < <(check_stripped "$objdump" "$f"; check_debug_link "$objcopy" "$f" "$debug_dir")
  check_version_resource "$f"
done

if [ "${#problems[@]}" -gt 0 ]; then
  for p in "${problems[@]}"; do echo "${zip##*/}: $p"; done
  exit 1
fi
echo "${zip##*/}: a good release"
