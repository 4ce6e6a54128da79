#!/bin/sh
# Runs one test binary for ctest. On a busy machine LeakSanitizer's own tracer
# now and then crashes at exit (a thread ends while it stops the world): no
# finding of the test, and its leak check never ran. Only such a run, with no
# failed case in it, goes once more; every other outcome stands as it is.
# The output goes to ctest as it comes, so that a test stopped at its
# timeout still shows how far it got.
log=$(mktemp "${TMPDIR:-/tmp}/korvane-test.XXXXXX") || exit 1
trap 'rm -f "$log" "$log.rc"' EXIT
trap 'exit 143' TERM INT
run() {
  { "$@" 2>&1; echo $? >"$log.rc"; } | tee "$log"
  rc=$(cat "$log.rc")
}
run "$@"
if [ "$rc" -ne 0 ] && grep -q '^Tracer caught signal' "$log" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
   ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "LeakSanitizers Tracer ist abgestürzt (kein Befund des Tests): der Test läuft noch einmal."
  run "$@"
fi
# Cases that skipped inside a suite leave their name and note where ./test
# gathers them (KORVANE_SKIP_NOTES), so that a passing run still says what it
# did not try. One line each: a short write with O_APPEND does not interleave.
if [ -n "${KORVANE_SKIP_NOTES:-}" ]; then
  awk '
    /^\[ RUN      \] / { note = ""; collecting = 0; next }
    /: Skipped$/ { collecting = 1; next }
    /^\[  SKIPPED \] [^ ]+ \(/ {
      sub(/^[ ]+/, "", note); print $4 "\t" note; collecting = 0; note = ""; next
    }
    /^\[ {7}OK \] |^\[  FAILED  \] / { collecting = 0; next }
    collecting && NF { note = note " " $0 }
  ' "$log" >>"$KORVANE_SKIP_NOTES"
fi
# A test ended by a signal ends this script by the same one, so that ctest
# names it (a crash, an abort) as it would for the binary itself.
if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ]; then
  rm -f "$log" "$log.rc"
  trap - EXIT TERM INT
  kill -s "$(kill -l "$rc")" $$
fi
exit "$rc"
