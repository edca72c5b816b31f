#!/usr/bin/env bash
# Checks fdi's bash completion, run as bash runs it with bash-completion,
# against what fdi's help lists: "fdi <TAB>" offers exactly the commands and
# fdi's own options, "fdi COMMAND -<TAB>" exactly that command's options, an
# option that takes one of a set exactly those values, and where an image is
# asked for only image files (.fdi, .trd, .scl, in either case) and folders.
# Prints every problem and exits 1, or prints
# "<completion>: offers every command, option and value of fdi's help".
#   check-completion.sh FDI COMPLETION
set -uo pipefail
fdi=$(realpath "$1") completion=$(realpath "$2")
. "$(dirname "$0")/fdi-help.sh"
bash_completion=${BASH_COMPLETION:-/usr/share/bash-completion/bash_completion}
if [ ! -f "$bash_completion" ]; then
  echo "no $bash_completion: install bash-completion (scripts/install-deps.sh)"
  exit 1
fi

problems=()
problem() { problems+=("$*"); }

# What bash offers for a command line whose last word is being completed,
# sorted, one a line.
offers() {  # WORD...
  bash -c '
    . "$1" && . "$2" || exit 1
    shift 2
    function=$(complete -p fdi | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_WORDS=(fdi "$@")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" fdi "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' sh "$bash_completion" "$completion" "$@" 2>&1 | sort
}
sorted() { tr ' ' '\n' | grep . | sort; }
expect() {  # WHAT EXPECTED WORD...
  local what=$1 expected got
  expected=$(sorted <<<"$2")
  shift 2
  got=$(offers "$@")
  [ "$got" = "$expected" ] ||
    problem "fdi $what<TAB> offers \"$(echo $got)\", not \"$(echo $expected)\""
}

# The commands, "help" (fdi help COMMAND) and fdi's own options.
expect "" "$(fdi_help_commands "$fdi") help $(fdi_help_options "$fdi")" ""
while read -r command; do
  [ -n "$command" ] || continue
  expect "$command -" "$(fdi_help_options "$fdi" $command)" $command -
  for option in $(fdi_help_options "$fdi" $command); do
    values=$(fdi_help_choices "$fdi" $command -- "$option")
    [ -z "$values" ] || expect "$command $option " "$values" $command "$option" ""
  done
done < <(fdi_help_all_commands "$fdi")

# Image files and folders, in a folder of files of every kind.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/disks"
touch "$dir/a.fdi" "$dir/B.TRD" "$dir/c.scl" "$dir/d.txt" "$dir/e.bmp" "$dir/f.PNG"
cd "$dir"
#      command line               offered
expect "info "                    "a.fdi B.TRD c.scl disks"        info ""
expect "check "                   "a.fdi B.TRD c.scl disks"        check ""
expect "convert a.fdi "           "a.fdi B.TRD c.scl disks"        convert a.fdi ""
expect "convert --force "         "a.fdi B.TRD c.scl disks"        convert --force ""
expect "preview "                 "a.fdi B.TRD c.scl disks"        preview ""
expect "preview a.fdi "           "e.bmp f.PNG disks"              preview a.fdi ""
expect "preview --plugin "        "e.bmp disks"                    preview --plugin ""
expect "screen a.fdi scr "        "e.bmp f.PNG disks"              screen a.fdi scr ""
expect "screen --scale 2 a.fdi "  "a.fdi B.TRD c.scl disks"        screen --scale 2 a.fdi ""
expect "help "                    "$(fdi_help_commands "$fdi")"    help ""

if [ "${#problems[@]}" -gt 0 ]; then
  for p in "${problems[@]}"; do echo "${completion##*/}: $p"; done
  exit 1
fi
echo "${completion##*/}: offers every command, option and value of fdi's help"
