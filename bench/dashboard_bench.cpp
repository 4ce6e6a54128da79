// Every figure of the dashboard (tiles, to-dos, charts) over a firm of
// 100,000 sales documents, 5,000 contacts, 20,000 expenses and 10,000 bank
// transactions: the first pass over a freshly loaded repository, and the
// pass after one changed document. The goal of the latter is under 50 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include "bench/firm_records.h"
#include "core/src/model/bank_transaction.h"
#include "ui/documents/documents.h"
#include "ui/shell/charts.h"
#include "ui/shell/dashboard.h"

namespace {

using namespace korvane;

constexpr int kBankTx = 10000;
const LocalDateTime kNow(Date{2025, 12, 15}, 9);

const std::string& dashboardFirm() {
  static const std::string path = [] {
    static constexpr DocType kTypes[] = {DocType::invoice,        DocType::invoice,
                                         DocType::invoice,        DocType::offer,
                                         DocType::partialInvoice, DocType::creditNote};
    const std::string p = bench::freshBenchPath("dashboard.db");
    mervask::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mervask::MervaskTransaction& t) {
      for (int i = 0; i < bench::kDocs; ++i) {
        SalesDoc d = bench::firmDoc(i, kTypes, bench::kContacts, 3);
        d.dueDate = d.date.addDays(14);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      bench::putContactsAndExpenses(t, bench::kContacts, bench::kExpenses);
      for (int i = 0; i < kBankTx; ++i) {
        BankTransaction b;
        b.id = "tx-" + std::to_string(i);
        b.date = LocalDateTime(Date{2025, 1, 2}.addDays(i % 345));
        b.amount = Decimal(i % 4 == 0 ? -80 : 120 + i % 50);
        textStore("bank").record(b.id).put(t, b.toJson());
      }
    });
    db->close();
    return p;
  }();
  return path;
}

// Milliseconds of each part in the last pass: the table of the documents'
// figures, tiles, to-dos, charts.
std::array<double, 4> parts{};

// `table`: the documents' figures of the last pass, kept by the page for
// the documents that did not change.
std::size_t allFigures(Store& store, std::unique_ptr<ui::ListFigures>& table) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const auto t0 = Clock::now();
  // One table of the documents' figures for the three, as the page shares it.
  table = table ? std::make_unique<ui::ListFigures>(store.books(), std::move(*table))
                : std::make_unique<ui::ListFigures>(store.books());
  const ui::ListFigures& figures = *table;
  for (const SalesDoc& d : store.books().documents()) benchmark::DoNotOptimize(figures.openOf(d));
  const auto tTable = Clock::now();
  const ui::DashboardFigures f = ui::dashboardFigures(store, figures, kNow, true);
  const auto t1 = Clock::now();
  const std::vector<Todo> todos = ui::dashboardTodos(store, figures, kNow);
  const auto t2 = Clock::now();
  const ui::ChartFigures charts = ui::chartFigures(store, figures, 2025, kNow);
  parts = {ms(t0, tTable), ms(tTable, t1), ms(t1, t2), ms(t2, Clock::now())};
  benchmark::DoNotOptimize(f.openReceivables);
  benchmark::DoNotOptimize(charts.revenueTotal);
  return todos.size() + f.debtors.size();
}

std::unique_ptr<Store> openFirm() {
  return Store::_load(mervask::databaseFactoryIo().openDatabase(dashboardFirm()));
}

void BM_DashboardFirstPass(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = openFirm();
    state.ResumeTiming();
    std::unique_ptr<ui::ListFigures> table;
    benchmark::DoNotOptimize(allFigures(*store, table));
    state.PauseTiming();
    table.reset();
    store->close();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DashboardFirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// A payment on one invoice, then every figure again.
void BM_DashboardAfterOneChangedDocument(benchmark::State& state) {
  auto store = openFirm();
  std::unique_ptr<ui::ListFigures> table;
  allFigures(*store, table);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SalesDoc doc = *store->docs.find("doc-" + std::to_string(1 + 10 * (n++ % 1000)));
    doc.payments.push_back(Payment{.date = kNow, .amount = Decimal(1)});
    store->saveDoc(doc);
    state.ResumeTiming();
    benchmark::DoNotOptimize(allFigures(*store, table));
  }
  state.counters["docs"] = static_cast<double>(store->docs.size());
  state.counters["table_ms"] = parts[0];
  state.counters["tiles_ms"] = parts[1];
  state.counters["todos_ms"] = parts[2];
  state.counters["charts_ms"] = parts[3];
  table.reset();
  store->close();
}
BENCHMARK(BM_DashboardAfterOneChangedDocument)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
