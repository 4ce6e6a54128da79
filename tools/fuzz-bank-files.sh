#!/usr/bin/env bash
# Long runs of the random mutations of bank statement and CSV files (the test
# suite runs only a few rounds): every reader must read a mutated file or
# refuse it with a format error, never crash. Uses the asan build.
#   tools/fuzz-bank-files.sh [rounds per seed] [first seed] [seeds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-200}
first=${2:-1}
seeds=${3:-10}
cmake --build --preset asan -j 2 --target bank_tests >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
for ((seed = first; seed < first + seeds; seed++)); do
  echo "Seed $seed, $rounds Runden"
  KORVANE_FUZZ_ROUNDS=$rounds KORVANE_FUZZ_SEED=$seed \
    build/asan/bin/bank_tests --gtest_filter='BankFilesCorpus.*' --gtest_brief=1
done
