#!/bin/sh
# Checks that a 32-bit Windows image loads on Windows XP SP3 with system DLLs
# alone: its PE header gives 5.1 as OS and subsystem version, and it imports
# by name, from KERNEL32.dll and msvcrt.dll only (and the further system DLLs
# named after LIST), and none of the functions in LIST (the functions of
# those DLLs that XP lacks). Prints each fault and exits 1, or prints one line
# ending in "loads on Windows XP SP3".
# Usage: check-xp-image.sh OBJDUMP IMAGE LIST [DLL...]
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 OBJDUMP IMAGE LIST [DLL...]" >&2
  exit 2
fi
objdump=$1 image=$2 list=$3
shift 3
allowed="kernel32.dll msvcrt.dll"
for dll in "$@"; do allowed="$allowed $(printf '%s' "$dll" | tr 'A-Z' 'a-z')"; done
dump=$("$objdump" -p "$image") || { echo "$image: objdump -p failed" >&2; exit 2; }

printf '%s\n' "$dump" | awk -v image="$image" -v list="$list" -v allowed="$allowed" \
    -v want_major=5 -v want_minor=1 '
  function fault(text) { print image ": " text; faults++ }
  # A list pattern as an anchored regular expression: "*" matches any run.
  function glob_re(p) { gsub(/[][\\.^$+?(){}|]/, "\\\\&", p); gsub(/\*/, ".*", p); return "^" p "$" }

  BEGIN {
    split(allowed, names, " ")
    for (i in names) allow[names[i]] = 1
    while ((got = getline line < list) > 0) {
      line_no++
      sub(/#.*/, "", line)
      fields = split(line, field)
      if (fields == 0) continue
      if (fields != 2) { print list ":" line_no ": expected a DLL and a function" > "/dev/stderr"; bad_list = 1; exit 2 }
      n++; lacks_dll[n] = tolower(field[1]); lacks_re[n] = glob_re(field[2])
    }
    if (got < 0) { print list ": cannot read" > "/dev/stderr"; bad_list = 1; exit 2 }
    if (n == 0) { print list ": no functions listed" > "/dev/stderr"; bad_list = 1; exit 2 }
  }

  # The header fields, e.g. "MajorOSystemVersion\t4".
  /^(Major|Minor)(OSystem|Subsystem)Version[ \t]/ { version[$1] = $2; next }
  # "Entry d <rva> <size> Delay Import Directory": delay-loaded imports are
  # not listed with the others, so there must be none.
  /^Entry d .*Delay Import Directory/ { if ($3 != "00000000") fault("has delay-loaded imports"); next }

  /^[ \t]*DLL Name: / {
    dll = $3; dlls++; in_block = 0
    if (!(tolower(dll) in allow)) fault("imports from " dll)
    next
  }
  /^[ \t]*vma:/ { in_block = (dll != ""); next }
  in_block && NF == 0 { in_block = 0; dll = ""; next }
  in_block {
    # "<vma> <hint> <name>", or "<none>" for an import by ordinal.
    if (NF < 3 || $3 == "<none>") { fault("imports by ordinal from " dll ": " $0); next }
    functions++
    for (i = 1; i <= n; i++)
      if (tolower(dll) == lacks_dll[i] && $3 ~ lacks_re[i]) { fault(dll "!" $3 " is not in Windows XP SP3"); break }
  }

  END {
    # An exit in BEGIN still runs END.
    if (bad_list) exit 2
    split("OSystem Subsystem", kinds, " ")
    for (k = 1; k <= 2; k++) {
      major = version["Major" kinds[k] "Version"]; minor = version["Minor" kinds[k] "Version"]
      if (major == "" || minor == "") fault(kinds[k] " version not found in the header")
      else if (major != want_major || minor != want_minor)
        fault(kinds[k] " version in the header is " major "." minor ", not " want_major "." want_minor)
    }
    if (dlls == 0 || functions == 0) fault("no imported functions found")
    if (faults) exit 1
    print image ": " functions " functions from " dlls " system DLLs; loads on Windows XP SP3"
  }
'
