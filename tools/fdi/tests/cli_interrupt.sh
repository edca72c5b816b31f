#!/bin/bash
# Interrupts a batch convert as a user does (SIGINT as Ctrl-C sends it, or
# SIGTERM) once its first outputs are written, and checks what it leaves:
# exit status 130, the summary so far with the images not started, no
# temporary file in the output folder, every output whole; then a run
# again with -n skips what exists and finishes the rest with status 0.
#   cli_interrupt.sh DIR FDI [EMULATOR]    (EMULATOR: wine-run.sh for fdi.exe)
set -u
dir=$1 fdi=$2 emulator=${3:-}
failed=0
fail() { echo "FAILED: $*"; failed=1; }
run_fdi() { if [ -n "$emulator" ]; then "$emulator" "$fdi" "$@"; else "$fdi" "$@"; fi; }

rm -rf "$dir" && mkdir -p "$dir/in" || exit 2
run_fdi new "$dir/one.trd" --label STOP -f >/dev/null || { echo "FAILED: new"; exit 1; }
count=200
for i in $(seq 1 $count); do cp "$dir/one.trd" "$dir/in/disk$i.trd"; done

# Under Wine SIGINT reaches fdi.exe as Ctrl-C (CTRL_C_EVENT); SIGTERM ends
# the Windows process, as Windows' own termination would.
signals="INT TERM"
[ -n "$emulator" ] && signals=INT
for signal in $signals; do
  out=$dir/out-$signal
  # A run that Wine's server crashed under (wine-run.sh then runs fdi.exe
  # again, and the signal reaches neither run as meant) is made once more.
  for attempt in 1 2 3; do
    rm -rf "$out"
    # A session of its own, in which fdi (under Wine, the Windows process) is
    # found.
    setsid bash -c 'if [ -n "$3" ]; then exec "$3" "$1" convert "$2/in" -C "$4" --to udi --threads 1; else exec "$1" convert "$2/in" -C "$4" --to udi --threads 1; fi' \
      sh "$fdi" "$dir" "$emulator" "$out" >"$dir/stdout-raw" 2>"$dir/stderr-$signal" &
    pid=$!
    # The signal once two outputs are in place.
    for _ in $(seq 1 600); do
      [ "$(find "$out" -name '*.udi' 2>/dev/null | wc -l)" -ge 2 ] && break
      sleep 0.05
    done
    # To fdi itself (under Wine, the Windows process, not Wine's own helpers,
    # which outlive it and other programs use).
    target=$pid
    if [ -n "$emulator" ]; then
      target=$(pgrep -s "$pid" -f 'fdi\.exe' | tail -n 1)
      [ -n "$target" ] || target=$pid
    fi
    kill -"$signal" "$target" 2>/dev/null
    wait "$pid"
    status=$?
    tr -d '\r' <"$dir/stdout-raw" >"$dir/stdout-$signal"
    grep -q "Wine's server ended" "$dir/stderr-$signal" || break
    echo "Wine's server ended under the run of SIG$signal (attempt $attempt); it is made again"
  done
  [ $status = 130 ] || fail "SIG$signal: exit $status, not 130: $(cat "$dir/stderr-$signal")"
  grep -qE "^$count images: [0-9]+ converted to UDI .*; interrupted: [0-9]+ not started$" "$dir/stdout-$signal" ||
    fail "SIG$signal: the summary: $(cat "$dir/stdout-$signal")"
  grep -qE "interrupted: 0 not started" "$dir/stdout-$signal" &&
    fail "SIG$signal: every image was started (the signal came too late to show anything)"
  hidden=$(find "$out" -name '.*' -type f)
  [ -z "$hidden" ] || fail "SIG$signal: temporary files left: $hidden"
  written=$(find "$out" -name '*.udi' | wc -l)
  if [ "$written" -gt 0 ]; then
    run_fdi check "$out" >"$dir/check-$signal" 2>&1 || fail "SIG$signal: an output is not whole: $(cat "$dir/check-$signal")"
  fi

  # Again with -n: what exists is skipped, the rest converted, status 0.
  run_fdi convert "$dir/in" -C "$out" --to udi -n 2>&1 | tr -d '\r' >"$dir/again-$signal"
  status=${PIPESTATUS[0]}
  [ $status = 0 ] || fail "SIG$signal: the run again with -n: exit $status: $(cat "$dir/again-$signal")"
  # (A run that Wine ran again after its server crashed finds the outputs of
  # the run before it: only the sum holds then.)
  converted=$((count - written)) skipped=$written
  if grep -q "Wine's server ended" "$dir/again-$signal"; then converted='[0-9]+' skipped='[0-9]+'; fi
  grep -qE "^$count images: $converted converted to UDI .*, 0 refused, $skipped skipped \(they exist\)$" "$dir/again-$signal" ||
    fail "SIG$signal: the run again with -n said: $(cat "$dir/again-$signal")"
done
rm -rf "$dir"
[ $failed = 0 ] && echo "an interrupted batch stops cleanly and a run again with -n finishes it"
exit $failed
