#!/usr/bin/env bash
# Runs the fuzz targets of build/fuzz (cmake --preset fuzz, then
# cmake --build --preset fuzz) for the given seconds, all at the same time.
# Seeds come from the shared sample files when they are there
# (KORVANE_CORPORA_DIR, else ../shared/corpora); they are read where they
# lie. What a target learns stays in build/fuzz/corpus/<target>/. Fails when
# a target finds something; the input that shows it is kept in
# build/fuzz/findings/, the run's output in build/fuzz/logs/<target>.log.
#   tools/fuzz.sh 20                           every target for 20 s, eight at a time
#   tools/fuzz.sh 600 einvoice_pdf             one target for ten minutes
#   FUZZ_WORKERS=4 tools/fuzz.sh 600 decimal   the same on four processes
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?"Aufruf: tools/fuzz.sh SEKUNDEN [ZIEL...]"}
shift
build=build/fuzz
corpora=${KORVANE_CORPORA_DIR:-../shared/corpora}
workers=${FUZZ_WORKERS:-1}
parallel=${FUZZ_PARALLEL:-8}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/bin/fuzz_*; do targets+=("${bin##*/fuzz_}"); done
fi

# The sample files a target starts from; none for a target without any.
seeds() {
  case $1 in
    einvoice_xml) echo "$corpora/xrechnung/instances $corpora/xrechnung/en16931-examples $corpora/facturx/xml" ;;
    einvoice_pdf) echo "$corpora/facturx/pdf $corpora/facturx/pdf-invalid" ;;
    mt940) echo "$corpora/mt940 fuzz/mt940" ;;
    camt) echo "$corpora/camt/genkgo-camt $corpora/camt/hbci4java-lgpl" ;;
    bank_statement) echo "$corpora/camt/genkgo-camt $corpora/datev" ;;
    csv_records | datev_lists) echo "$corpora/datev" ;;
    gaeb) echo "$corpora/gaeb" ;;
    fints_session) echo "fuzz/fints_session" ;;
    receipt_pdf) echo "$corpora/facturx/pdf $corpora/facturx/pdf-invalid $corpora/gaeb" ;;
    sync_answer) echo "fuzz/sync_answer" ;;
    push_body) echo "fuzz/push_body" ;;
    record_parts) echo "fuzz/record_parts" ;;
    sync_request) echo "fuzz/sync_request" ;;
    webvtt) echo "ui/resources/assets/hilfe/videos" ;;
    markdown) echo "ui/resources/assets/hilfe/kapitel ui/resources/assets/hilfe/rechtliches" ;;
    images) echo "fuzz/images" ;;
    bank_answers) echo "fuzz/bank_answers" ;;
    api_request) echo "fuzz/api_request" ;;
  esac
}

mkdir -p "$build/findings" "$build/logs"
echo "Fuzz-Läufe: ${#targets[@]} Ziele zu je $seconds s"

# One line per target as it ends; the exit code says whether any found something.
report() {
  local t=$1 status=$2 result runs
  if [ "$status" -eq 0 ]; then result=ok; else result="BEFUND (siehe $build/logs/$t.log)"; fi
  runs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+|^#[0-9]+' "$build/logs/$t.log" | tail -1 |
         grep -oE '[0-9]+$')
  echo "fuzz_$t: ${runs:-?} Eingaben in $seconds s: $result"
}

declare -A running=()  # pid -> target
failed=0
reap() {
  local pid status
  wait -n -p pid "${!running[@]}" && status=0 || status=$?
  report "${running[$pid]}" "$status"
  [ "$status" -eq 0 ] || failed=1
  unset "running[$pid]"
}

for t in "${targets[@]}"; do
  bin="$build/bin/fuzz_$t"
  [ -x "$bin" ] || { echo "Kein Fuzz-Ziel $bin (cmake --build --preset fuzz)"; exit 1; }
  mkdir -p "$build/corpus/$t"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=1536 -print_final_stats=1
        -artifact_prefix="$build/findings/$t-")
  [ -f "fuzz/${t%_codec}.dict" ] && args+=(-dict="fuzz/${t%_codec}.dict")
  [ "$workers" -gt 1 ] && args+=(-fork="$workers")
  dirs=("$build/corpus/$t")
  for d in $(seeds "$t"); do [ -d "$d" ] && dirs+=("$d"); done
  [ ${#running[@]} -ge "$parallel" ] && reap
  "$bin" "${args[@]}" "${dirs[@]}" >"$build/logs/$t.log" 2>&1 &
  running[$!]=$t
done
while [ ${#running[@]} -gt 0 ]; do reap; done
exit $failed
