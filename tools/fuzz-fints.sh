#!/usr/bin/env bash
# Long libFuzzer runs over received FinTS messages (the test suite runs a
# few thousand fixed mutations only). Needs clang; builds the target from the
# message layer's sources, which use no Qt.
#   tools/fuzz-fints.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz-fints
mkdir -p "$out/corpus"
sources="fints/src/core/syntax.cpp fints/src/core/feedback.cpp fints/src/core/errors.cpp
  fints/src/core/config.cpp fints/src/core/amount.cpp fints/src/core/accounts.cpp
  fints/src/util/text_encoding.cpp fints/src/util/bank_dates.cpp fints/src/tan/tan_types.cpp
  fints/src/v3/message.cpp fints/src/v3/bpd.cpp fints/src/v3/upd.cpp fints/src/v3/segments.cpp
  fints/src/v3/card_statements.cpp core/src/base/*.cpp"
# shellcheck disable=SC2086
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -DPOINTERHOLDER_TRANSITION=4 \
  $(pkg-config --cflags libpcre2-8 icu-uc) tools/fints_fuzz/bank_answer.cpp $sources \
  $(pkg-config --libs libpcre2-8 icu-uc icu-i18n) -lfmt -lcrypto -o "$out/bank_answer"
printf 'HNHBK:1:3+000000000040+300+D+1'"'"'HNHBS:2:1+1'"'"'' > "$out/corpus/minimal.msg"
"$out/bank_answer" -max_total_time="$seconds" "$out/corpus"
