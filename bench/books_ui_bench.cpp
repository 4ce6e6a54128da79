// The books screens over a firm of 100,000 sales documents, 5,000 contacts,
// 20,000 expenses, 300,000 manual bookings (about 1,000,000 postings) and
// 100,000 audit entries. Goals: the ledger page open < 200 ms, a search
// keystroke < 50 ms, a screen of rows < 2 ms, a year's trial balance
// < 150 ms, the audit log loaded < 200 ms, a year's tax-audit export < 5 s
// with no stretch over 50 ms in which the window would not answer.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <string>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/ledger/audit_entry.h"
#include "core/src/ledger/manual_booking.h"
#include "ui/books/gobd_ui.h"
#include "ui/books/ledger_ui.h"
#include "ui/shell/store_context.h"

namespace {

using namespace korvane;

// The date formula in booksFirm multiplies the index by 3650 in int. At 300,000 bookings the
// product stays below 1.1 billion; above roughly 588,000 it would overflow.
constexpr int kBookings = 300000;
constexpr int kAudit = 100000;

// Builds the database on the first call and returns the same path afterwards. The records go in as
// JSON directly through their stores, not through the repository's save methods, so ids and audit
// entries are exactly those set here.
const std::string& booksFirm() {
  static const std::string path = [] {
    static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::creditNote};
    const std::string p = bench::freshBenchPath("books.db");
    mervask::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mervask::MervaskTransaction& t) {
      for (int i = 0; i < bench::kDocs; ++i) {
        const SalesDoc d = bench::firmDoc(i, kTypes, bench::kContacts, 3);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      bench::putContactsAndExpenses(t, bench::kContacts, bench::kExpenses);
      static const char* kAccounts[] = {"1000", "1200", "4930", "4210", "1800", "4980"};
      for (int i = 0; i < kBookings; ++i) {
        // The dates spread evenly over ten years: index 0 falls on 2 January 2016, index 150,000
        // lies 1,825 days later and the last one 3,649 days later, at the end of December 2025.
        // Account and counter account are neighbours in the list of six, so they always differ.
        ManualBooking b{.id = "mb-" + std::to_string(i),
                        .date = Date{2016, 1, 2}.addDays(i * 3650 / kBookings),
                        .account = kAccounts[i % 6],
                        .counter = kAccounts[(i + 1) % 6],
                        .amount = Decimal(1000 + i % 9000, 2),
                        .text = "Umbuchung " + std::to_string(i),
                        .document = "U-" + std::to_string(i)};
        textStore("bookings").record(b.id).put(t, b.toJson());
      }
      for (int i = 0; i < kAudit; ++i) {
        // Every third entry, starting with the first, belongs to a booking, the others to
        // documents. The details run from RE-100000 to RE-199999, which decides how many entries
        // the searches further down can match.
        AuditEntry e{.entity = i % 3 ? "document" : "booking",
                     .entityId = "doc-" + std::to_string(i),
                     .action = "gespeichert",
                     .detail = "RE-" + std::to_string(100000 + i) + " Kunde " +
                               std::to_string(i % bench::kContacts),
                     .at = LocalDateTime(Date{2025, 1, 2}.addDays(i % 360), 9)};
        // Audit records have integer keys, counted from 1 here, while the other records are keyed
        // by text ids.
        auditStore().record(std::int64_t{i + 1}).put(t, e.toJson());
      }
    });
    // Closed before the path is handed out, because firm() opens the file again through another
    // factory.
    db->close();
    return p;
  }();
  return path;
}

// The repository of the firm in a view context, loaded once, its ledger kept.
ui::StoreContext& firm() {
  // One context for all benchmarks in this file, created on first use and kept until the process
  // ends. Whatever one benchmark saves is therefore there for those that run after it.
  static ui::StoreContext* context = [] {
    bench::guiApp();
    auto* c = new ui::StoreContext();
    c->setStore(Store::_load(mervask::databaseFactoryIo().openDatabase(booksFirm())));
    // A fixed clock keeps the run independent of the day it is started on; the date lies in the
    // last year that has bookings.
    c->setNow(LocalDateTime(Date{2025, 12, 15}, 9));
    (void)c->store()->ledger().postingCount();  // the repository keeps its ledger
    return c;
  }();
  return *context;
}

// A new page is made in every pass, and its destruction is timed too. componentComplete is called
// by hand, as no QML engine is there to do it, and has to follow setStoreContext so that the page
// has its data. The shared firm is loaded before the loop and not timed.
void BM_BooksLedgerPageOpen(benchmark::State& state) {
  ui::StoreContext& c = firm();
  state.counters["postings"] = static_cast<double>(c.store()->ledger().postingCount());
  int rows = 0;
  for (auto _ : state) {
    ui::LedgerPageState page;
    page.setStoreContext(&c);
    page.componentComplete();
    rows = page.journal()->count();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_BooksLedgerPageOpen)->Unit(benchmark::kMillisecond);

void BM_BooksJournalSearchKeystroke(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::LedgerPageState page;
  page.setStoreContext(&c);
  page.componentComplete();
  state.counters["rows"] = page.journal()->count();
  page.journal()->setQuery("x");  // the first search of the period reads its texts
  int n = 0;
  // Neighbouring entries differ, also from the last back to the first, so each setQuery brings a
  // new text. The list both narrows and widens the search.
  const char* typed[] = {"um", "umb", "umbuchung 1", "umbuchung 12", "kunde 4"};
  for (auto _ : state) {
    page.journal()->setQuery(typed[n++ % 5]);
    benchmark::DoNotOptimize(page.journal()->count());
  }
}
BENCHMARK(BM_BooksJournalSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_BooksJournalFirstSearchOfAPeriod(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::LedgerPageState page;
  page.setStoreContext(&c);
  page.componentComplete();
  int year = 2016;
  for (auto _ : state) {
    state.PauseTiming();
    // The year moves on before it is used: the first pass shows 2017, then up to 2025, then 2016
    // and 2017 again. Odd and even years alternate throughout, also from 2025 to 2016, so the
    // query below changes in every pass as well.
    page.setYear(year++ > 2024 ? (year = 2016) : year);
    state.ResumeTiming();
    page.journal()->setQuery(year % 2 ? "umbuchung 1" : "umbuchung 2");
    benchmark::DoNotOptimize(page.journal()->count());
  }
}
BENCHMARK(BM_BooksJournalFirstSearchOfAPeriod)->Unit(benchmark::kMillisecond);

void BM_BooksScreenOfJournalRows(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::LedgerPageState page;
  page.setStoreContext(&c);
  page.componentComplete();
  ui::JournalModel& journal = *page.journal();
  const int count = journal.count();
  int first = 0;
  for (auto _ : state) {
    // Thirty rows stand for one screen, each asked for every role from LeadingRole to ErrorRole,
    // which relies on these being consecutive numbers. The row index wraps: with 100 rows and
    // first at 90, rows 90 to 99 are followed by 0 to 19, and the next screen starts at 20. The
    // journal must not be empty, as count is the divisor.
    for (int i = 0; i < 30; ++i)
      for (int role = ui::BookRowsModel::LeadingRole; role <= ui::BookRowsModel::ErrorRole; ++role)
        benchmark::DoNotOptimize(journal.data(journal.index((first + i) % count), role));
    first = (first + 30) % count;
  }
}
BENCHMARK(BM_BooksScreenOfJournalRows)->Unit(benchmark::kMicrosecond);

void BM_BooksTrialBalanceOfAYear(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::LedgerPageState page;
  page.setStoreContext(&c);
  page.componentComplete();
  page.setTab(ui::LedgerPageState::susaTab);
  for (auto _ : state) {
    // Calls the computation directly on the tab's model, so each pass does the full work although
    // nothing on the page has changed.
    page.trialBalance()->compute(page);
    benchmark::DoNotOptimize(page.trialBalance()->count());
  }
  state.counters["accounts"] = page.trialBalance()->count();
}
BENCHMARK(BM_BooksTrialBalanceOfAYear)->Unit(benchmark::kMillisecond);

// A manual booking saved while the journal is on screen: the repository
// writes and renews its ledger, the page recomputes the tab.
void BM_BooksJournalAfterABooking(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::LedgerPageState page;
  page.setStoreContext(&c);
  page.componentComplete();
  int n = 0;
  for (auto _ : state) {
    ManualBooking b{.date = Date{2025, 6, 1}.addDays(n++ % 100),
                    .account = "1000",
                    .counter = "1200",
                    .amount = Decimal(10),
                    .text = "Nachbuchung"};
    c.store()->saveManualBooking(b);
    benchmark::DoNotOptimize(page.journal()->count());
  }
}
// The bookings stay in the shared firm, so the fixed count also limits how much it grows: ten per
// run, dated 1 to 10 June 2025.
BENCHMARK(BM_BooksJournalAfterABooking)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BooksAuditLogLoad(benchmark::State& state) {
  ui::StoreContext& c = firm();
  double longest = 0;
  for (auto _ : state) {
    ui::AuditLogPageModel log;
    log.setStoreContext(&c);
    QElapsedTimer start;
    start.start();
    log.load();  // the part before the worker takes over
    // Nanoseconds to milliseconds, so 12,500,000 becomes 12.5. The counter keeps the worst turn of
    // all passes, whether it was the call itself or one of the event loop's turns while waiting.
    longest = std::max(longest, static_cast<double>(start.nsecsElapsed()) / 1e6);
    longest = std::max(longest, bench::runUntil([&] { return !log.loading(); }));
    benchmark::DoNotOptimize(log.count());
  }
  state.counters["entries"] = kAudit;
  state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_BooksAuditLogLoad)->Unit(benchmark::kMillisecond);

void BM_BooksAuditLogSearchKeystroke(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::AuditLogPageModel log;
  log.setStoreContext(&c);
  log.load();
  // Loading goes on after load() returns, so the wait is needed before the first search; otherwise
  // the keystrokes would run over an unfinished list.
  bench::runUntil([&] { return !log.loading(); });
  int n = 0;
  // Apart from case, RE-1 occurs in all 100,000 details and RE-10 in the first 10,000. With 5,000
  // contacts, Kunde 12 occurs in 2,220 and Kunde 123 in 220, so broad and narrow searches
  // alternate.
  const char* typed[] = {"re-1", "re-10", "kunde 12", "kunde 123", "gesp"};
  for (auto _ : state) {
    log.setSearch(typed[n++ % 5]);
    benchmark::DoNotOptimize(log.count());
  }
}
BENCHMARK(BM_BooksAuditLogSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_BooksTaxAuditExportOfAYear(benchmark::State& state) {
  ui::StoreContext& c = firm();
  double longest = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ui::GobdToolsModel tools;
    tools.setStoreContext(&c);
    bool offered = false;
    QObject::connect(&tools, &ui::GobdToolsModel::saveRequested,
                     [&](const QString&, const QString&, const QByteArray& zip) {
                       offered = true;
                       // The archive arrives in memory, and only its size is kept; nothing is
                       // written to disk here.
                       bytes = static_cast<std::size_t>(zip.size());
                     });
    QElapsedTimer start;
    start.start();
    tools.taxAuditYear(2025);  // the part before its first pause
    longest = std::max(longest, static_cast<double>(start.nsecsElapsed()) / 1e6);
    // Waits for both: the archive has been offered and the export has ended, so tools is not
    // destroyed while its work is still going on.
    longest = std::max(longest, bench::runUntil([&] { return offered && !tools.busy(); }));
  }
  state.counters["zip_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_BooksTaxAuditExportOfAYear)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
