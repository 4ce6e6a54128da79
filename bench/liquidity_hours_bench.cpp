// The liquidity forecast page and the project hours tab over a firm of
// 100,000 open invoices, 5,000 contacts, 20,000 expenses and 2,000 bank
// transactions, one project holding 5,000 time entries. Goals: eight weeks
// < 100 ms, the hours tab of 5,000 entries < 30 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/project.h"
#include "ui/books/controlling_ui.h"
#include "ui/shell/store_context.h"

namespace {

using namespace korvane;

constexpr int kEntries = 5000;
constexpr int kBank = 2000;
const char* const kProject = "project-hours";

const std::string& liquidityFirm() {
  static const std::string path = [] {
    const std::string p = bench::freshBenchPath("liquidity_hours.db");
    mervask::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mervask::MervaskTransaction& t) {
      for (int i = 0; i < bench::kDocs; ++i) {
        SalesDoc d = bench::benchDoc(i);
        // Due over the coming weeks, every tenth overdue.
        d.dueDate = LocalDateTime(Date{2026, 3, 2}.addDays(i % 10 ? i % 56 : -5));
        if (i % 50 == 0) d.projectId = kProject;
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      bench::putContactsAndExpenses(t, bench::kContacts, bench::kExpenses);
      for (int i = 0; i < kBank; ++i) {
        BankTransaction b{.id = "bank-" + std::to_string(i),
                          .date = LocalDateTime(Date{2026, 1, 2}.addDays(i % 60)),
                          .amount = Decimal(i % 2 ? -4000 - i : 5000 + i, 2),
                          .counterparty = "Kunde " + std::to_string(i)};
        textStore("bank").record(b.id).put(t, b.toJson());
      }
      Project p;
      p.id = kProject;
      p.name = "Wartung Lindner";
      p.number = "P-100";
      p.hourlyCost = Decimal(38);
      for (int i = 0; i < kEntries; ++i)
        p.timeEntries.push_back(TimeEntry{.date = Date{2024, 1, 2}.addDays(i / 5),
                                          .hours = Decimal(150 + i % 500, 2),
                                          .person = "Monteur " + std::to_string(i % 12),
                                          .activity = "Montage",
                                          .source = "stunden.xlsx"});
      textStore("projects").record(p.id).put(t, p.toJson());
    });
    db->close();
    return p;
  }();
  return path;
}

ui::StoreContext& firm() {
  static ui::StoreContext* context = [] {
    bench::guiApp();
    auto* c = new ui::StoreContext();
    c->setStore(Store::_load(mervask::databaseFactoryIo().openDatabase(liquidityFirm())));
    c->setNow(LocalDateTime(Date{2026, 3, 16}, 10));
    (void)c->store()->books();  // built once, as the running program keeps it
    return c;
  }();
  return *context;
}

void BM_LiquidityEightWeeks(benchmark::State& state) {
  ui::StoreContext& c = firm();
  int items = 0;
  for (auto _ : state) {
    ui::LiquidityPageState page;
    page.setStoreContext(&c);
    page.componentComplete();
    items = 0;
    for (const CashWeek& w : page.forecast()) items += static_cast<int>(w.items.size());
  }
  state.counters["items"] = items;
}
BENCHMARK(BM_LiquidityEightWeeks)->Unit(benchmark::kMillisecond);

void BM_ProjectHoursTabOf5000Entries(benchmark::State& state) {
  ui::StoreContext& c = firm();
  int rows = 0;
  for (auto _ : state) {
    ui::ProjectHoursModel tab;
    tab.setStoreContext(&c);
    tab.setProjectId(kProject);
    tab.componentComplete();
    rows = static_cast<int>(tab.entries().size());
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ProjectHoursTabOf5000Entries)->Unit(benchmark::kMillisecond);

}  // namespace
