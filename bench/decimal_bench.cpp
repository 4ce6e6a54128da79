// Baseline: Decimal against long double for what documents do most, and the
// sums, products, sorts and copies of money-sized decimals that lists and totals do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/base/money.h"

namespace {

using korvane::Decimal;

// Measures Decimal at parsing, rounding, formatting, adding and sorting, with long double beside
// it for the first three. Most benchmarks share the thousand texts made here and report items
// processed, so their rates are per amount and not per pass. The cents run from 10 to 99 and so
// need no padding: i = 100 gives 3700.20. The largest whole part is 36963, so the modulo by 100000
// never takes effect.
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
  // Hides the value from the compiler, which could otherwise work out the product beforehand.
  // 12.375 times 18.4999 is 228.9362625, which the loop rounds to 228.94.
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
    // The L is required for a long double argument. The result is 1234567.89, without the grouping
    // of thousands.
    std::snprintf(buf, sizeof buf, "%.2Lf", v);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_LongDoubleFmt);

std::vector<Decimal> parsed(const std::vector<std::string>& texts) {
  std::vector<Decimal> v;
  for (const auto& t : texts) v.push_back(Decimal::parse(t));
  return v;
}

void BM_DecimalSumAmounts(benchmark::State& state) {
  const auto v = parsed(amounts());
  for (auto _ : state) {
    Decimal sum;
    for (const Decimal& d : v) sum += d;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_DecimalSumAmounts);

// Quantity (3 places) times price (2 places), rounded to cents, summed.
void BM_DecimalLineTotals(benchmark::State& state) {
  const auto prices = parsed(amounts());
  const Decimal qty = Decimal::parse("12.375");
  for (auto _ : state) {
    Decimal net, gross;
    for (const Decimal& p : prices) {
      // The first sum rounds each product before adding, the second adds all five places: a price
      // of 0.10 gives 1.2375, which counts as 1.24 in net and in full in gross. No tax is involved
      // in either.
      net += p.timesRounded(qty, 2);
      gross += p * qty;
    }
    benchmark::DoNotOptimize(net);
    benchmark::DoNotOptimize(gross);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(prices.size()));
}
BENCHMARK(BM_DecimalLineTotals);

void BM_DecimalSort(benchmark::State& state) {
  auto texts = amounts();
  for (std::size_t i = 0; i < texts.size(); i += 3) texts[i] += "5";  // mixed scales
  const auto v = parsed(texts);
  for (auto _ : state) {
    // Each pass sorts a fresh copy, since sorting v itself would leave later passes with sorted
    // input; the copying is part of the time.
    auto w = v;
    std::sort(w.begin(), w.end());
    benchmark::DoNotOptimize(w.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_DecimalSort);

void BM_DecimalToString(benchmark::State& state) {
  const auto v = parsed(amounts());
  for (auto _ : state)
    for (const Decimal& d : v) benchmark::DoNotOptimize(d.toString());
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_DecimalToString);

}  // namespace
