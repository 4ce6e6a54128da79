#!/usr/bin/env bash
# A long run of the receipt-reading mutants (the test suite runs a few hundred):
# every mutant of the sample PDFs and XMLs and of the rendered receipts goes
# through the whole reading under the sanitizers of build/asan. A mutant that
# fails is kept in build/asan/testout/receipts/fuzz/.
#   tools/fuzz_receipts.sh 5000     5000 mutants per seed file
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-2000}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
KORVANE_RECEIPT_MUTANTS=$count build/asan/bin/data_tests --gtest_filter='ReceiptFuzz*'
