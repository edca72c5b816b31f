#!/bin/sh
# Runs the built fdi as a user does, as a process of its own, on files named
# in Cyrillic, Latin-1 and CJK: each command takes the names, writes the
# files under them and prints them as they are.
#   cli_names.sh DIR FDI [EMULATOR]    (EMULATOR: wine-run.sh for fdi.exe)
set -u
dir=$1
fdi=$2
shift 2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }
fdi() { if [ -n "${emulator:-}" ]; then "$emulator" "$fdi" "$@"; else "$fdi" "$@"; fi; }
emulator=${1:-}

for name in "Диск" "café" "日本"; do
  trd="$dir/$name.trd"
  fdi new "$trd" >"$dir/out" 2>&1 || fail "new $name: $(cat "$dir/out")"
  [ -f "$trd" ] || fail "new $name: no file $trd"
  grep -qF "$name.trd: TRD image" "$dir/out" || fail "new $name printed: $(cat "$dir/out")"
  fdi info "$trd" >"$dir/out" 2>&1 || fail "info $name: $(cat "$dir/out")"
  # The name anywhere in the report: a Wine that has just made its prefix may
  # print a line of its own first.
  grep -qF "$name.trd" "$dir/out" || fail "info $name printed: $(cat "$dir/out")"
  fdi convert "$trd" "$dir/$name.fdi" >"$dir/out" 2>&1 || fail "convert $name: $(cat "$dir/out")"
  [ -f "$dir/$name.fdi" ] || fail "convert $name: no file"
  fdi normalize "$dir/$name.fdi" "$dir/$name-n.fdi" >"$dir/out" 2>&1 ||
    fail "normalize $name: $(cat "$dir/out")"
  fdi preview --plugin "$dir/$name.bmp" >"$dir/out" 2>&1 || fail "preview --plugin $name: $(cat "$dir/out")"
  [ -f "$dir/$name.bmp" ] || fail "preview --plugin $name: no file"
  fdi preview "$trd" >"$dir/out" 2>&1 || fail "preview $name: $(cat "$dir/out")"
  [ -f "$dir/$name.png" ] || fail "preview $name: no file $dir/$name.png"
  fdi check --json "$trd" >"$dir/out" 2>&1 || fail "check $name: $(cat "$dir/out")"
  grep -qF "\"path\":\"" "$dir/out" && grep -qF "$name.trd\",\"format\":\"TRD\",\"status\":\"good\"" "$dir/out" ||
    fail "check --json $name printed: $(cat "$dir/out")"
done
fdi check "$dir" >"$dir/out" 2>&1 || fail "check folder: $(cat "$dir/out")"
if ! grep -qF "9 images" "$dir/out"; then
  fail "check folder printed: $(cat "$dir/out")"
  ls -la "$dir"
  fdi check --json "$dir"
fi
# TR-DOS names and labels in Cyrillic: typed as Unicode, kept in code page
# 866 on the disk, shown as Unicode again; a character it has not refused.
tr="$dir/tr"
mkdir -p "$tr" && printf '%0300d' 0 >"$tr/raw.bin"
fdi new "$tr/cyr.trd" --label "ДИСК" >"$dir/out" 2>&1 || fail "new --label ДИСК: $(cat "$dir/out")"
fdi add "$tr/cyr.trd" "$tr/raw.bin" --name "файл" --type C >"$dir/out" 2>&1 ||
  fail "add --name файл: $(cat "$dir/out")"
fdi ls "$tr/cyr.trd" >"$dir/out" 2>&1 || fail "ls: $(cat "$dir/out")"
grep -qF "файл.C" "$dir/out" && grep -qF 'label "ДИСК    "' "$dir/out" ||
  fail "ls printed: $(cat "$dir/out")"
fdi rename "$tr/cyr.trd" "файл" "код" >"$dir/out" 2>&1 && grep -qF "renamed файл.C to код.C" "$dir/out" ||
  fail "rename файл код: $(cat "$dir/out")"
# Extracted under their Unicode names, which add takes back.
fdi extract "$tr/cyr.trd" "код" -C "$tr/out" >"$dir/out" 2>&1 && [ -f "$tr/out/код.\$C" ] ||
  fail "extract код: $(cat "$dir/out"; ls "$tr/out")"
fdi new "$tr/back.trd" >"$dir/out" 2>&1 && fdi add "$tr/back.trd" "$tr/out/код.\$C" >"$dir/out" 2>&1 &&
  grep -qF "added код.C" "$dir/out" || fail "add код.\$C: $(cat "$dir/out")"
if fdi label "$tr/cyr.trd" "日本" >"$dir/out" 2>&1 || ! grep -qF '"日" is not in code page 866' "$dir/out"; then
  fail "label 日本: $(cat "$dir/out")"
fi
[ $failed = 0 ] && echo "every command took and printed the Cyrillic, Latin-1 and CJK names"
exit $failed
