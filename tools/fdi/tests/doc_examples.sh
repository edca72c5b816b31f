#!/bin/sh
# Runs every example of fdi's README and manual page (the lines "$ fdi ...",
# each block from its first line on in a fresh folder of sample files) and
# fails when one does not work: exit status other than 0, or an error.
#   doc_examples.sh DIR FDI README MANPAGE [EMULATOR]
set -u
dir=$1 fdi=$2 readme=$3 manpage=$4
emulator=${5:-}
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# The examples call fdi by name: a function, so that fdi.exe runs under Wine.
run_fdi() { if [ -n "$emulator" ]; then "$emulator" "$fdi" "$@"; else "$fdi" "$@"; fi; }

# The folder the examples expect: game.trd (a boot program that loads the
# title screen, and the screen), blank.fdi, loader.tap, screen.bin and a
# folder disks/ of images.
fixture() {
  rm -rf "$1" && mkdir -p "$1/disks" && cd "$1" || exit 2
  # 10 LOAD "title"CODE
  printf '\000\012\012\000\357"title"\257\015' >boot.bas
  head -c 6912 /dev/zero | tr '\000' '\125' >screen.bin
  { run_fdi new game.trd --label GAME &&
    run_fdi add game.trd boot.bas --name boot.B --start 10 &&
    run_fdi add game.trd screen.bin --name title.C --start 16384 &&
    run_fdi new blank.fdi &&
    run_fdi extract game.trd boot --as tap -C tape && mv tape/boot.tap loader.tap &&
    run_fdi convert game.trd disks/game.fdi && run_fdi new disks/empty.udi; } >/dev/null 2>&1 ||
    { echo "FAILED: the examples' sample files could not be made"; exit 1; }
}

# The examples, a block a line: "README:12: fdi ... ;; fdi ...", the
# README's fenced blocks and the manual page's EXAMPLES section.
blocks=$(awk '
  /^```/ { if (inside) { if (block != "") print FILENAME ":" first ": " block; block = "" }
           inside = !inside; next }
  inside && /^\$ fdi / { line = $0; sub(/^\$ /, "", line); if (block == "") first = FNR
                         block = block (block == "" ? "" : " ;; ") line }' "$readme"
awk '
  /^\.SH / { inside = ($2 == "EXAMPLES") }
  inside && /^\$ fdi / { line = $0; sub(/^\$ /, "", line); gsub(/\\-/, "-", line)
                         gsub(/\\\(aq/, "\047", line)
                         if (block == "") first = FNR
                         block = block (block == "" ? "" : " ;; ") line }
  END { if (block != "") print FILENAME ":" first ": " block }' "$manpage")
[ -n "$blocks" ] || { echo "FAILED: no examples found"; exit 1; }

count=0
printf '%s\n' "$blocks" | {
  while IFS= read -r block; do
    where=${block%%: *}
    commands=${block#*: }
    fixture "$dir/example"
    # Each command of the block in turn, in this shell: "fdi" is run_fdi.
    rest=$commands
    while [ -n "$rest" ]; do
      command=${rest%% ;; *}
      [ "$command" = "$rest" ] && rest= || rest=${rest#* ;; }
      count=$((count + 1))
      out=$(eval "$(printf '%s' "$command" | sed 's/\(^\|&& \|; \)fdi /\1run_fdi /g')" 2>&1)
      status=$?
      if [ $status -ne 0 ] || printf '%s\n' "$out" | grep -q '^fdi: '; then
        fail "$where: $command (exit $status): $out"
      fi
    done
  done
  [ $failed = 0 ] && echo "all $count examples of the README and the manual page work"
  exit $failed
}
