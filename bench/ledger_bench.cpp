// The ledger over 1,000,000 postings in ten years on 2,000 accounts: the
// trial balance of a month and of a year (goal < 100 ms each), an account
// sheet, and re-posting one changed document, its bookings made again and
// its postings and sums replaced (goal < 20 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/src/ledger/ledger.h"
#include "core/src/model/company_settings.h"

namespace {

using namespace korvane;

constexpr std::size_t kRecords = 100'000;
constexpr std::size_t kPerRecord = 4;  // bookings; with VAT about 2.5 postings each

const AccountChart& chart() {
  static const AccountChart c = AccountChart::of(CompanySettings{});
  return c;
}

// Account i of 2,000: debtors, creditors, revenue, expense and bank accounts.
std::string accountOf(std::size_t i) {
  switch (i % 5) {
    case 0:
      return std::to_string(10000 + i % 800);
    case 1:
      return std::to_string(70000 + i % 600);
    case 2:
      return i % 3 ? "8400" : "8300";
    case 3:
      return std::to_string(4000 + i % 590);
    default:
      return i % 2 ? "1200" : "1000";
  }
}

std::vector<DatevBooking> recordBookings(std::size_t r, int version = 0) {
  std::vector<DatevBooking> out;
  const Date day = Date{2015, 1, 1}.addDays(static_cast<std::int64_t>(r * 3652 / kRecords));
  for (std::size_t k = 0; k < kPerRecord; ++k) {
    const std::size_t i = r * kPerRecord + k;
    DatevBooking b{.date = day.addDays(static_cast<std::int64_t>(k)),
                   .account = accountOf(i),
                   .counter = accountOf(i * 7 + 3),
                   .amount = Decimal(1999 + (i + version) % 97 * 1013, 2),
                   .debit = i % 5 != 0,
                   .document = "RE-" + std::to_string(r),
                   .text = "Beleg " + std::to_string(r)};
    if (i % 2) {
      b.tax = Decimal(319 + i % 89, 2);
      b.taxAccount = "1776";
      b.taxOnCounter = true;
    }
    out.push_back(std::move(b));
  }
  return out;
}

Ledger& bigLedger() {
  static Ledger* l = [] {
    auto* x = new Ledger(chart(), std::vector<LedgerBooking>{}, 1);
    for (std::size_t r = 0; r < kRecords; ++r)
      x->setRecord(LedgerSource::document, "doc-" + std::to_string(r), recordBookings(r));
    (void)x->trialBalance(Date{2024, 1, 1}, Date{2024, 12, 31});  // fills the sums
    return x;
  }();
  return *l;
}

void BM_LedgerTrialBalanceMonth(benchmark::State& state) {
  Ledger& l = bigLedger();
  state.counters["postings"] = static_cast<double>(l.postingCount());
  for (auto _ : state)
    benchmark::DoNotOptimize(l.trialBalance(Date{2024, 6, 1}, Date{2024, 6, 30}));
}
BENCHMARK(BM_LedgerTrialBalanceMonth)->Unit(benchmark::kMillisecond);

void BM_LedgerTrialBalanceYear(benchmark::State& state) {
  Ledger& l = bigLedger();
  for (auto _ : state)
    benchmark::DoNotOptimize(l.trialBalance(Date{2024, 1, 1}, Date{2024, 12, 31}));
}
BENCHMARK(BM_LedgerTrialBalanceYear)->Unit(benchmark::kMillisecond);

void BM_LedgerSheetOfTheBankForAYear(benchmark::State& state) {
  Ledger& l = bigLedger();
  for (auto _ : state)
    benchmark::DoNotOptimize(l.sheet("1200", Date{2024, 1, 1}, Date{2024, 12, 31}, true));
}
BENCHMARK(BM_LedgerSheetOfTheBankForAYear)->Unit(benchmark::kMillisecond);

// One document changed, then the trial balance of its month asked again.
void BM_LedgerRepostOneDocument(benchmark::State& state) {
  Ledger& l = bigLedger();
  int version = 0;
  const std::size_t r = kRecords * 9 / 10;
  for (auto _ : state) {
    l.setRecord(LedgerSource::document, "doc-" + std::to_string(r), recordBookings(r, ++version));
    benchmark::DoNotOptimize(l.trialBalance(Date{2024, 1, 1}, Date{2024, 1, 31}));
  }
}
BENCHMARK(BM_LedgerRepostOneDocument)->Unit(benchmark::kMillisecond);

}  // namespace
