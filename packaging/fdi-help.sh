# What fdi's help lists, for the checks of the manual page and the bash
# completion. Sourced; each function runs "FDI [COMMAND...] --help" and prints
# one name a line.
#   fdi_help_commands FDI [COMMAND...]   the commands under "Commands:"
#   fdi_help_options FDI [COMMAND...]    every name of every option under "Options:"
#   fdi_help_choices FDI COMMAND... -- OPTION   the values of an option that
#                                        takes one of a set ("--to TEXT:{fdi,trd}")

_fdi_help_section() {  # SECTION FDI [COMMAND...]
  local section=$1
  shift
  "$@" --help | awk -v want="$section" '
    /^[A-Za-z][A-Za-z ]*:[ \t]*$/ { section = tolower($0); sub(/[ \t]+$/, "", section); next }
    /^  [^ ]/ && section == want { print }'
}

fdi_help_commands() {
  _fdi_help_section commands: "$@" | awk '{ print $1 }'
}

fdi_help_options() {
  _fdi_help_section options: "$@" | awk '{ n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }'
}

fdi_help_choices() {
  local command=() option
  while [ "$1" != -- ]; do command+=("$1"); shift; done
  option=$2
  _fdi_help_section options: "${command[@]}" | awk -v option="$option" '
    { n = split($1, names, ",")
      for (i = 1; i <= n; i++)
        if (names[i] == option && match($2, /\{[^}]*\}/)) {
          m = split(substr($2, RSTART + 1, RLENGTH - 2), values, ",")
          for (j = 1; j <= m; j++) print values[j]
        } }'
}

# Every command, nested ones as "COMMAND SUBCOMMAND", one a line.
fdi_help_all_commands() {  # FDI [COMMAND...]
  local c
  for c in $(fdi_help_commands "$@"); do
    echo "${*:2} $c" | sed 's/^ //'
    fdi_help_all_commands "$@" "$c"
  done
}
