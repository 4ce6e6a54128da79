#!/bin/sh
# Longer random runs over the measurement formulas and D11 files than the
# test suite makes: the same tests under the sanitizers, with more cases.
#   tools/fuzz_measure.sh [cases]     (mutants per fixture, default 20000)
set -e
cd "$(dirname "$0")/.."
. tools/jobs.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS" --target core_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
KORVANE_FUZZ_MEASURE="${1:-20000}" ./build/asan/bin/core_tests \
  --gtest_filter='MeasureFormulaFuzz.*:D11Fuzz.*'
