#!/bin/sh
# Runs the GAEB robustness tests under the sanitizers with more mutants per
# sample than the test suite does: tools/fuzz_gaeb.sh 50000
# Every sample gets the same mutants on every run; a mutant that fails is kept
# in build/asan/testout/gaeb-fuzz/.
set -e
cd "$(dirname "$0")/.."
count="${1:-20000}"
. tools/jobs.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS" --target core_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
KORVANE_GAEB_MUTANTS="$count" \
  ./build/asan/bin/core_tests --gtest_filter='GaebFuzz*'
