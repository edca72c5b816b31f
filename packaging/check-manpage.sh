#!/usr/bin/env bash
# Checks fdi's manual page against what fdi's help lists: every command has a
# heading of its own (.SS "COMMAND ..."), every option of a command is an item
# (.TP) under its heading, naming each value of an option that takes one of a
# set, fdi's own options are items in OPTIONS, and man formats the page
# without a warning. Prints every problem and exits 1, or prints
# "<page>: names every command and option of fdi's help".
#   check-manpage.sh FDI MANPAGE
set -uo pipefail
fdi=$1 page=$2
. "$(dirname "$0")/fdi-help.sh"

problems=()
problem() { problems+=("$*"); }

# The page as plain words: no font changes, "\-" as "-".
plain=$(mktemp)
trap 'rm -f "$plain"' EXIT
sed -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/\\-/-/g' -e 's/\\(em/-/g' "$page" >"$plain"

# The lines under a heading: .SS "COMMAND..." for a command, .SH NAME for a section.
under() {  # SS|SH TITLE
  awk -v kind=".$1" -v title="$2" '
    /^\.S[SH]( |$)/ {
      heading = $0; sub(/^\.S[SH] +/, "", heading); gsub(/"/, "", heading)
      inside = $1 == kind && (heading == title || index(heading, title " ") == 1)
      next }
    inside { print }' "$plain"
}
names() {  # WORD: in the text on stdin, as a word of its own
  grep -qE -- "(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|\$)"
}
# The item (.TP) whose tag names OPTION, in the text on stdin: the tag and
# the paragraph under it.
item() {  # OPTION
  awk -v option="$1" '
    function names(line) { return (" " line " ") ~ ("[^A-Za-z0-9-]" option "[^A-Za-z0-9-]") }
    /^\.(TP|SS|SH|PP|P|LP)( |$)/ { inside = 0; tag = $1 == ".TP"; next }
    tag { tag = 0; inside = names($0) }
    inside { print }'
}

while read -r command; do
  [ -n "$command" ] || continue
  text=$(under SS "$command")
  if ! grep -qE "^\\.SS +\"?$command( |\"|\$)" "$plain"; then
    problem "no heading for the command \"$command\""
    continue
  fi
  for option in $(fdi_help_options "$fdi" $command); do
    case $option in -h | --help) continue ;; esac  # in OPTIONS, for every command
    paragraph=$(item "$option" <<<"$text")
    if [ -z "$paragraph" ]; then
      problem "$command: no item for $option"
      continue
    fi
    for value in $(fdi_help_choices "$fdi" $command -- "$option"); do
      names "$value" <<<"$paragraph" || problem "$command: $option: no value $value"
    done
  done
done < <(fdi_help_all_commands "$fdi")

options=$(under SH OPTIONS)
for option in $(fdi_help_options "$fdi"); do
  [ -n "$(item "$option" <<<"$options")" ] || problem "OPTIONS: no item for $option"
done

warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || problem "man warns: $warnings"

if [ "${#problems[@]}" -gt 0 ]; then
  for p in "${problems[@]}"; do echo "${page##*/}: $p"; done
  exit 1
fi
echo "${page##*/}: names every command and option of fdi's help"
