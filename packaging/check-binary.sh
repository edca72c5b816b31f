# Checks of a released binary (PE or ELF), sourced by the package checks.
# Each prints its problems, one a line, starting with the file's name.
#   check_stripped OBJDUMP FILE
#     no debug sections and no symbol table
#   check_debug_link OBJCOPY FILE DEBUG_DIR
#     a debug link that names <FILE's name>.debug, found in DEBUG_DIR and
#     with the CRC-32 that the link gives, so that it is that build's
#   check_debug_file OBJDUMP FILE
#     FILE holds debug information

check_stripped() {
  local objdump=$1 file=$2 name=${2##*/} debug
  debug=$("$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^\.z?debug/ { printf " %s", $2 }')
  [ -z "$debug" ] || echo "$name: debug sections:$debug"
  "$objdump" -t "$file" 2>/dev/null | grep -qx 'no symbols' || echo "$name: a symbol table"
}

# The CRC-32 of a file, as eight hex digits: gzip's trailer holds it.
_crc32() {
  gzip -c <"$1" | tail -c 8 | head -c 4 | od -An -tx1 |
    awk '{ for (i = NF; i >= 1; i--) printf "%s", $i } END { print "" }'
}

check_debug_link() {
  local objcopy=$1 file=$2 debug_dir=$3 name=${2##*/} tmp link_name link_crc
  tmp=$(mktemp -d)
  # objcopy only warns about a section that is not there.
  "$objcopy" --dump-section .gnu_debuglink="$tmp/link" "$file" "$tmp/out" 2>/dev/null
  if [ ! -s "$tmp/link" ]; then
    echo "$name: no debug link"
    rm -rf "$tmp"
    return
  fi
  # The section: the file name, a NUL, padding to four bytes, the CRC-32 (little-endian).
  link_name=$(tr '\0' '\n' <"$tmp/link" | head -n 1)
  link_crc=$(tail -c 4 "$tmp/link" | od -An -tx1 |
             awk '{ for (i = NF; i >= 1; i--) printf "%s", $i } END { print "" }')
  rm -rf "$tmp"
  if [ "$link_name" != "$name.debug" ]; then
    echo "$name: the debug link names $link_name, not $name.debug"
  elif [ ! -f "$debug_dir/$link_name" ]; then
    echo "$name: no $link_name in $debug_dir"
  elif [ "$(_crc32 "$debug_dir/$link_name")" != "$link_crc" ]; then
    echo "$name: $debug_dir/$link_name is not its debug file (the CRC-32 differs from the link's)"
  fi
}

check_debug_file() {
  local objdump=$1 file=$2
  "$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ && $2 == ".debug_info" { found = 1 } END { exit !found }' ||
    echo "${file##*/}: no debug information"
}

# The web page as it is released: one HTML file of this version with the
# WebAssembly core inside it (a base64 data URL of a module), nothing fetched.
check_page() {
  local file=$1 version=$2 name=${1##*/}
  if ! head -c 15 "$file" | grep -q '^<!DOCTYPE html>'; then
    echo "$name: not the page (no HTML)"
  elif ! grep -q 'data:application/octet-stream;base64,AGFzbQ' "$file"; then
    echo "$name: not the page (no WebAssembly inside)"
  elif ! grep -q "Varnok Web <small>$version</small>" "$file"; then
    echo "$name: not the page of version $version"
  elif grep -Eq '<script[^>]* src=|<link[^>]* href=' "$file"; then
    echo "$name: loads a file of its own"
  fi
}
