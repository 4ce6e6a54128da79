#!/usr/bin/env bash
# Long runs of the FinTS session mutation loops (the test suite gives each a
# few seconds from a fixed seed): mutated bank answers served to whole
# dialogs, mutated saved session texts, random challenge texts. Needs the
# asan build (cmake --build --preset asan --target fints_tests).
#   tools/fuzz-fints-session.sh [seconds per loop] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
export KORVANE_MUTATION_SECONDS=${1:-300}
export KORVANE_MUTATION_SEED=${2:-$RANDOM}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
echo "seed $KORVANE_MUTATION_SEED, $KORVANE_MUTATION_SECONDS s per loop"
build/asan/bin/fints_tests --gtest_filter='FintsSessionMutation*'
