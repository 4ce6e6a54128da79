// Bank connections: one fetch of 10,000 bookings through the FinTS connector
// from the tests' scenario bank in process, into a fresh firm database with
// its import (goal under 2 s); the bank list of 4,000 rows read (under
// 50 ms) and a bank code looked up in it (under 1 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bank/src/bank_directory.h"
#include "bank/src/bank_fetch.h"
#include "bank/src/connector_io.h"
#include "data/src/credential_store.h"
#include "data/src/store.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/scenario_bank.h"
#include "mervask/src/io/database_factory_io.h"

namespace {

using namespace korvane;
namespace mv = korvane::mervask;
using fints::testing::ScenarioBank;

constexpr int kBookings = 10'000;
constexpr int kBanks = 4'000;

// Answers the PIN and takes the first TAN method; no TAN is wanted.
struct BenchPrompts : BankPrompts {
  QCoro::Task<std::optional<std::string>> pin(BankConnection&) override {
    co_return fints::testing::kScenarioPin;
  }
  QCoro::Task<std::optional<std::string>> tan(const BankConnection&, TanRequest) override {
    co_return fints::testing::kScenarioTan;
  }
  QCoro::Task<std::optional<int>> choose(std::string, std::vector<std::string>) override {
    co_return 0;
  }
  QCoro::Task<void> notice(std::string) override { co_return; }
};

// Each pass starts from a firm file that did not exist before, so no booking is in the store when
// the fetch begins. Opening, filling in the connection and closing are left out of the time; the
// fetch with its import is what is measured.
void BM_BankFetchTenThousandBookings(benchmark::State& state) {
  fints::testing::qtApp();
  ScenarioBank bank(ScenarioBank::Transport::inProcess);
  bank.bookings = kBookings;
  bank.pages = 20;
  MemoryCredentialStore secrets;
  connector::setSecrets(&secrets);
  // The lambda holds the bank by reference and can be called as long as it is set, so the bank
  // must outlive it.
  connector::setFintsEnvironment([&bank] {
    fints::ProtocolEnvironment env;
    env.transport.client = bank.network();
    return env;
  });
  const auto dir = std::filesystem::temp_directory_path() / "korvane_bank_fetch_bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "firm.db").string();
  BenchPrompts prompts;
  std::int64_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The file of the pass before would still hold its bookings. If there is none, remove returns
    // false and does not throw.
    std::filesystem::remove(file);
    mv::DatabaseFactoryIo factory;
    auto store = Store::_load(factory.openDatabase(file));
    BankConnection c;
    c.name = "Testbank";
    c.bankCode = "12030000";
    c.url = bank.url();
    c.userId = "kunde1";
    c.productId = "KORVANEBENCH";
    store->ui.bankConnections = {c};
    state.ResumeTiming();
    const auto results = fints::testing::await(
        fetchBanks(*store, prompts, std::nullopt, LocalDateTime(Date{2026, 3, 1})));
    state.PauseTiming();
    if (results.size() != 1 || results[0].fehler) {
      state.SkipWithError(results.empty() ? "no result" : results[0].fehler->c_str());
      // SkipWithError does not leave the loop by itself. The break does, and the clean-up below
      // still runs.
      break;
    }
    added = results[0].neu;
    store->close();
    state.ResumeTiming();
  }
  // Both settings refer to locals of this function, so they must be cleared before it returns.
  connector::setFintsEnvironment(nullptr);
  connector::setSecrets(nullptr);
  std::filesystem::remove_all(dir);
  state.counters["new"] = static_cast<double>(added);
}
BENCHMARK(BM_BankFetchTenThousandBookings)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::string& bankList() {
  static const std::string csv = [] {
    std::string out = "BLZ;Institut;Ort;BIC;PIN/TAN-Zugang URL\n";
    for (int i = 0; i < kBanks; ++i) {
      // Steps of 17 keep the codes distinct, ascending and eight digits long: the first is
      // 10000000, the last 10000000 + 3999 * 17 = 10067983.
      const std::string code = std::to_string(10'000'000 + i * 17);
      // The name is a quoted field with doubled quotes inside, so the parser has to unescape each
      // row: "Volksbank ""Mitte"" 7" stands for Volksbank "Mitte" 7.
      out += code + ";\"Volksbank \"\"Mitte\"\" " + std::to_string(i) + "\";Köln;GENODED1" +
             std::to_string(i % 10) + "XX;https://fints" + std::to_string(i) +
             ".example.de/fints\n";
    }
    return out;
  }();
  return csv;
}

void BM_BankDirectoryParse(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) n = FintsDirectory::parseCsv(bankList()).length();
  state.counters["banks"] = static_cast<double>(n);
}
BENCHMARK(BM_BankDirectoryParse)->Unit(benchmark::kMillisecond);

void BM_BankDirectoryLookup(benchmark::State& state) {
  const FintsDirectory directory = FintsDirectory::parseCsv(bankList());
  int i = 0;
  for (auto _ : state) {
    // The same formula as in bankList, so each code asked for is in the list: i = 1 gives DE02,
    // 10000017 and the ten-digit account, 22 characters in all. Building this string is part of
    // the measured time.
    const std::string iban =
        "DE02" + std::to_string(10'000'000 + (i++ % kBanks) * 17) + "0001234567";
    benchmark::DoNotOptimize(directory.lookup(iban));
  }
}
BENCHMARK(BM_BankDirectoryLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
