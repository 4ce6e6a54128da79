// A large fetch of transactions: 10,000 bookings over 20 touchdown pages,
// as MT940 and as camt.052, through the client and its dialog runner
// against the tests' scenario bank in process (no sockets), and the stages
// of it alone: parsing the 20 answers, reading the statements (with the
// sort by date), mapping them into the firm's bank transactions. Goal: a
// whole fetch, mapping included, under 1 s.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bank/src/fints_mapping.h"
#include "fints/src/v3/client.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/scenario_bank.h"
#include "fints/tests/support/scripted_prompts.h"

namespace {

using namespace korvane;
using namespace korvane::fints;
namespace testing = korvane::fints::testing;
using testing::ScenarioBank;

constexpr int kBookings = 10'000;
constexpr int kPages = 20;

// One bank and one client that has listed the accounts already.
struct Touchdown {
  explicit Touchdown(bool camt) : bank(ScenarioBank::Transport::inProcess) {
    testing::qtApp();
    bank.camt = camt;
    bank.bookings = kBookings;
    bank.pages = kPages;
    bank.tamper = [this](const testing::ScenarioRequest& r, testing::HttpAnswer& a) {
      if (recording && (r.has("HKKAZ") || r.has("HKCAZ"))) answers.push_back(a.body);
    };
    prompts.methodChoice = "942";
    const PromptCallbacks c = prompts.callbacks();
    FinTsClientOptions options{.tanMethodSelector = c.tanMethodSelector,
                               .tanMediumSelector = c.tanMediumSelector,
                               .tanCallback = c.tanCallback,
                               .bankMessageCallback = c.bankMessageCallback};
    ProtocolEnvironment env;
    env.transport.client = bank.network();
    client = std::make_unique<FinTs3Client>(FinTsConfig({.url = bank.url(),
                                                         .bankCode = "12030000",
                                                         .userId = "kunde1",
                                                         .productId = "KORVANEBENCH"}),
                                            std::move(options), testing::kScenarioPin, env);
    account = testing::await(client->getAccounts()).at(0);
  }

  std::vector<Transaction> fetch() {
    return testing::await(client->getTransactions(account, LocalDateTime(Date{2026, 3, 1})));
  }

  // The 20 answers as they went over the wire (base64 bodies).
  const std::vector<std::string>& pageAnswers() {
    if (answers.empty()) {
      recording = true;
      fetch();
      recording = false;
    }
    return answers;
  }

  ScenarioBank bank;
  testing::ScriptedPrompts prompts;
  std::unique_ptr<FinTs3Client> client;
  Account account;
  bool recording = false;
  std::vector<std::string> answers;
};

Touchdown& touchdown(bool camt) {
  static Touchdown mt940(false);
  static Touchdown camt052(true);
  return camt ? camt052 : mt940;
}

std::vector<IncomingMessage3> parsePages(const std::vector<std::string>& answers) {
  std::vector<IncomingMessage3> pages;
  for (const auto& body : answers) pages.push_back(IncomingMessage3::parse(decodeTransport(body)));
  return pages;
}

void counters(benchmark::State& state) {
  state.counters["bookings"] = kBookings;
  state.counters["pages"] = kPages;
}

// The whole call: login if needed, 20 pages, statements read, then mapped.
void BM_FintsSessionTouchdownFetch(benchmark::State& state) {
  Touchdown& t = touchdown(state.range(0) == 1);
  for (auto _ : state) {
    const auto transactions = t.fetch();
    const auto mapped = mapFintsTransactions(transactions, *t.account.iban);
    if (mapped.size() != static_cast<std::size_t>(kBookings))
      state.SkipWithError("not every booking came back");
    benchmark::DoNotOptimize(mapped.data());
  }
  counters(state);
  state.SetLabel(state.range(0) == 1 ? "camt.052" : "MT940");
}

// Stage: the 20 answers from the wire into messages.
void BM_FintsSessionTouchdownParse(benchmark::State& state) {
  Touchdown& t = touchdown(state.range(0) == 1);
  const auto& answers = t.pageAnswers();
  for (auto _ : state) benchmark::DoNotOptimize(parsePages(answers).size());
  counters(state);
  state.SetLabel(state.range(0) == 1 ? "camt.052" : "MT940");
}

// Stage: the statements of the 20 pages read and sorted by date.
void BM_FintsSessionTouchdownRead(benchmark::State& state) {
  Touchdown& t = touchdown(state.range(0) == 1);
  const auto pages = parsePages(t.pageAnswers());
  const auto query = t.client->protocol().transactions(t.account, Date{2026, 3, 1},
                                                       LocalDateTime(Date{2026, 12, 31}));
  for (auto _ : state) benchmark::DoNotOptimize(query.read(pages).size());
  counters(state);
  state.SetLabel(state.range(0) == 1 ? "camt.052" : "MT940");
}

// Stage: the transactions into the firm's bank transactions.
void BM_FintsSessionTouchdownMap(benchmark::State& state) {
  Touchdown& t = touchdown(state.range(0) == 1);
  const auto transactions = t.fetch();
  for (auto _ : state)
    benchmark::DoNotOptimize(mapFintsTransactions(transactions, *t.account.iban).size());
  counters(state);
  state.SetLabel(state.range(0) == 1 ? "camt.052" : "MT940");
}

BENCHMARK(BM_FintsSessionTouchdownFetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FintsSessionTouchdownParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FintsSessionTouchdownRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FintsSessionTouchdownMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
