// The journal check over a long chain of stored batches, beside SHA-256
// alone over the same canonical bytes, and building one large batch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/src/files/extras.h"
#include "core/src/ledger/journal.h"

namespace {

using namespace korvane;

DatevBooking bookingOf(std::size_t i, const Date& day) {
  DatevBooking b{.date = day,
                 .account = i % 3 ? "1200" : std::to_string(10000 + i % 500),
                 .counter = i % 2 ? "8400" : "70001",
                 .amount = Decimal(1999 + i % 97 * 1013, 2),
                 .debit = i % 5 != 0,
                 .document = "RE-24-" + std::to_string(1000 + i),
                 .text = "Zahlung Kunde " + std::to_string(i % 700)};
  if (i % 2) {
    b.tax = Decimal(319 + i % 89, 2);
    b.taxAccount = "1776";
    b.taxOnCounter = true;
  }
  if (i % 11 == 0) b.kost = "P-" + std::to_string(i % 40);
  return b;
}

// `entries` bookings in `batches` batches of equal length, as stored maps.
std::vector<Json> storedChain(std::size_t entries, std::size_t batches) {
  std::vector<Json> maps;
  std::optional<JournalBatch> previous;
  Date from{2015, 1, 1};
  const std::size_t per = entries / batches;
  for (std::size_t k = 0; k < batches; ++k) {
    const Date to = from.addMonths(1).addDays(-1);
    std::vector<DatevBooking> bookings;
    bookings.reserve(per);
    for (std::size_t i = 0; i < per; ++i)
      bookings.push_back(bookingOf(k * per + i, from.addDays(static_cast<std::int64_t>(i % 28))));
    JournalBatch b = buildJournalBatch(bookings, "SKR03", from, previous ? &*previous : nullptr, to,
                                       "kim@example.de");
    maps.push_back(b.toJson());
    previous = std::move(b);
    from = to.addDays(1);
  }
  return maps;
}

void BM_VerifyJournal(benchmark::State& state) {
  const std::vector<Json> maps = storedChain(1'000'000, 120);
  std::vector<std::string> canonical;
  for (const Json& m : maps) canonical.push_back(JournalBatch::fromJson(m).canonicalContent());
  std::size_t bytes = 0;
  for (const std::string& c : canonical) bytes += c.size();

  double verifySeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    JournalCheck check = verifyJournal(maps);
    verifySeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!check.problems.empty()) state.SkipWithError("Die Kette hat Probleme");
    benchmark::DoNotOptimize(check);
  }
  // SHA-256 alone over the same bytes, measured in the same run.
  auto start = std::chrono::steady_clock::now();
  for (const std::string& c : canonical) benchmark::DoNotOptimize(fileSha256Hex(c));
  const double shaSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What one thread takes for the same reading and hashing.
  start = std::chrono::steady_clock::now();
  for (const Json& m : maps) {
    JournalBatch b = JournalBatch::fromJson(m);
    benchmark::DoNotOptimize(b.computeHash() == b.hash);
  }
  const double oneThreadSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double perRun = verifySeconds / static_cast<double>(state.iterations());
  state.counters["sha256_s"] = shaSeconds;
  state.counters["canonical_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["times_sha256"] = perRun / shaSeconds;  // goal: at most 5
  state.counters["one_thread_times_sha256"] = oneThreadSeconds / shaSeconds;
}
BENCHMARK(BM_VerifyJournal)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildJournalBatch(benchmark::State& state) {
  std::vector<DatevBooking> bookings;
  for (std::size_t i = 0; i < 100'000; ++i)
    bookings.push_back(bookingOf(i, Date{2024, 3, 1}.addDays(static_cast<std::int64_t>(i % 31))));
  for (auto _ : state) {
    JournalBatch b = buildJournalBatch(bookings, "SKR03", Date{2024, 3, 1}, nullptr,
                                       Date{2024, 3, 31}, "kim@example.de");
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_BuildJournalBatch)->Unit(benchmark::kMillisecond);

}  // namespace
