// Baseline: Decimal against long double for what documents do most.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/base/money.h"

namespace {

using korvane::Decimal;

std::vector<std::string> amounts() {
  std::vector<std::string> v;
  for (int i = 0; i < 1000; ++i)
    v.push_back(std::to_string(i * 37 % 100000) + "." + std::to_string(10 + i % 90));
  return v;
}

void BM_DecimalParse(benchmark::State& state) {
  auto texts = amounts();
  for (auto _ : state)
    for (const auto& t : texts) benchmark::DoNotOptimize(Decimal::parse(t));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_DecimalParse);

void BM_LongDoubleParse(benchmark::State& state) {
  auto texts = amounts();
  for (auto _ : state)
    for (const auto& t : texts) benchmark::DoNotOptimize(std::strtold(t.c_str(), nullptr));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_LongDoubleParse);

void BM_DecimalMultiplyRound(benchmark::State& state) {
  Decimal qty = Decimal::parse("12.375");
  Decimal price = Decimal::parse("18.4999");
  for (auto _ : state) benchmark::DoNotOptimize(korvane::roundHalfUp(qty * price));
}
BENCHMARK(BM_DecimalMultiplyRound);

void BM_LongDoubleMultiplyRound(benchmark::State& state) {
  long double qty = 12.375L, price = 18.4999L;
  benchmark::DoNotOptimize(qty);
  for (auto _ : state) benchmark::DoNotOptimize(std::round(qty * price * 100.0L) / 100.0L);
}
BENCHMARK(BM_LongDoubleMultiplyRound);

void BM_DecimalFmtDe(benchmark::State& state) {
  Decimal v = Decimal::parse("1234567.891");
  for (auto _ : state) benchmark::DoNotOptimize(korvane::fmtDe(v));
}
BENCHMARK(BM_DecimalFmtDe);

void BM_LongDoubleFmt(benchmark::State& state) {
  long double v = 1234567.891L;
  char buf[64];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%.2Lf", v);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_LongDoubleFmt);

}  // namespace
