// The reports page and the DATEV upload dialog on a firm of 100,000
// documents, 20,000 expenses, 50,000 bank transactions and 5,000 contacts.
// Goals: the page opens under 200 ms; a period shift or a mode switch under
// 100 ms; the SuSa under 50 ms; the withholding card under 50 ms; while a
// month's DATEV package (500 invoices, 300 receipts) is built no frame of the
// window takes over 50 ms, so what runs on the window's thread stays under
// that; the upload dialog of 1,000 rows opens under 200 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/base/base64.h"
#include "core/src/staff/bauabzug.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/common/dialogs.h"
#include "ui/finance/datev_upload_ui.h"
#include "ui/finance/finance_reports.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kContacts = 5000, kBank = 50000;
// Beside the year 2025: January 2026 with the package's month, February
// 2026 with the upload's 1,000 receipts.
constexpr int kJanuaryInvoices = 500, kFebruaryInvoices = 700, kMonthReceipts = 300;
constexpr int kYearDocs = 100000 - kJanuaryInvoices - kFebruaryInvoices;
constexpr int kYearExpenses = 20000 - 2 * kMonthReceipts;

const Date kJanuary{2026, 1, 1}, kFebruary{2026, 2, 1}, kMarch{2026, 3, 1};

bench::ScratchFolder& scratch() {
  static bench::ScratchFolder folder("korvane_reports_ui_bench");
  return folder;
}

Expense benchExpense(const std::string& id, int i, const LocalDateTime& date) {
  Expense e;
  e.id = id;
  e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
  e.documentNumber = "L-" + std::to_string(50000 + i);
  e.date = date;
  e.lines.push_back(ExpenseLine{.net = Decimal(100 + i % 400)});
  if (i % 4 != 0) {
    Payment p{.date = date.addDays(10), .amount = e.gross()};
    if (i % 40 == 1) {
      // A subcontractor's invoice: 15 % went to the tax office.
      p.amount = e.gross() * Decimal::parse("0.85");
      e.payments.push_back(Payment{.date = p.date,
                                   .amount = e.gross() * Decimal::parse("0.15"),
                                   .method = std::string(kWithholdingMethod)});
    }
    e.payments.push_back(p);
  }
  e.iban = "DE89370400440532013000";
  return e;
}

// A finalised invoice of one of the two months of 2026, paid.
SalesDoc monthInvoice(const std::string& prefix, int i, const Date& month, int days) {
  static constexpr DocType kInvoice[] = {DocType::invoice};
  SalesDoc d = bench::firmDoc(1 + i, kInvoice, kContacts, 5);
  d.id = prefix + std::to_string(i);
  d.number = "RE-" + prefix + std::to_string(i);
  d.status = DocStatus::paid;
  d.date = LocalDateTime(month.addDays(i % days));
  d.finalizedAt = d.date;
  d.payments = {Payment{.date = d.date.addDays(7), .amount = Decimal(100000)}};
  return d;
}

const std::string& firmFile() {
  static const std::string path = [] {
    const std::string p = (scratch().path / "firm.db").string();
    fs::remove(p);
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mv::MervaskTransaction& t) {
      CompanySettings firm;
      firm.name = "Muster Bau GmbH";
      firm.city = "Köln";
      firm.chartOfAccounts = "SKR03";
      firm.datevConsultant = "1234567";
      firm.datevClient = "10001";
      firm.datevUploadOutgoing = "rechnungsausgang@upload.example.de";
      firm.datevUploadIncoming = "rechnungseingang@upload.example.de";
      firm.bankAccounts.push_back({.iban = "DE02120300000000202051", .bic = "BYLADEM1001"});
      textStore("settings").record("company").put(t, firm.toJson());
      bench::putContactsAndExpenses(t, kContacts, 0);
      static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::invoice,
                                           DocType::creditNote, DocType::offer};
      for (int i = 0; i < kYearDocs; ++i) {
        SalesDoc d = bench::firmDoc(i, kTypes, kContacts, 5);
        // One in twenty finalised stays open; a few clients withheld construction tax.
        if (d.number && i % 20 != 5) {
          if (i % 97 == 1)
            d.payments.push_back(Payment{.date = d.date.addDays(20),
                                         .amount = Decimal(80),
                                         .method = std::string(kWithholdingMethod)});
          d.payments.push_back(Payment{.date = d.date.addDays(14), .amount = Decimal(100000)});
        }
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      for (int i = 0; i < kJanuaryInvoices; ++i) {
        const SalesDoc d = monthInvoice("jan-", i, kJanuary, 31);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      for (int i = 0; i < kFebruaryInvoices; ++i) {
        const SalesDoc d = monthInvoice("feb-", i, kFebruary, 28);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      for (int i = 0; i < kYearExpenses; ++i) {
        const Expense e = benchExpense("expense-" + std::to_string(i), i,
                                       LocalDateTime(Date::parse("2025-01-02").addDays(i % 360)));
        textStore("expenses").record(e.id).put(t, e.toJson());
      }
      // The two months' receipts, each with its file.
      const std::string pdf = "%PDF-1.4\n" + std::string(4000, 'x') + "\n%%EOF\n";
      const std::string data = base64Encode(Bytes(pdf.begin(), pdf.end()));
      for (const auto& [prefix, month, days] :
           {std::tuple{"jan-", kJanuary, 31}, std::tuple{"feb-", kFebruary, 28}}) {
        for (int i = 0; i < kMonthReceipts; ++i) {
          Expense e = benchExpense(std::string("expense-") + prefix + std::to_string(i), i,
                                   LocalDateTime(month.addDays(i % days)));
          e.fileName = "beleg-" + std::to_string(i) + ".pdf";
          textStore("expenses").record(e.id).put(t, e.toJson());
          textStore("files")
              .record("expense-" + e.id)
              .put(t, Json{{"name", *e.fileName}, {"data", data}});
        }
      }
      for (int i = 0; i < kBank; ++i)
        textStore("bank")
            .record("tx-" + std::to_string(i))
            .put(t, bench::firmBankTx(i, kContacts, kYearDocs).toJson());
    });
    db->close();
    return p;
  }();
  return path;
}

std::unique_ptr<ui::StoreContext>& firm() {
  static std::unique_ptr<ui::StoreContext> context = [] {
    bench::guiApp();
    auto c = std::make_unique<ui::StoreContext>();
    c->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(firmFile())));
    // The page opens on the month of this day.
    c->setNow(LocalDateTime(Date{2025, 6, 15}));
    c->store()->books().grossAndNetOfAll();  // the totals are cached, as after the open
    return c;
  }();
  return context;
}

std::unique_ptr<ui::ReportsPageModel> openPage() {
  auto page = std::make_unique<ui::ReportsPageModel>();
  page->classBegin();
  page->setStoreContext(firm().get());
  page->componentComplete();
  return page;
}

void BM_ReportsPageOpen(benchmark::State& state) {
  firm();
  for (auto _ : state) {
    auto page = openPage();
    benchmark::DoNotOptimize(page->vatRows().size() + page->openItems().size());
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
  auto page = openPage();
  state.counters["openItems"] = static_cast<double>(page->openItems().size());
}
BENCHMARK(BM_ReportsPageOpen)->Unit(benchmark::kMillisecond);

// "‹" and "›" in turn: the page computes its blocks for the next month.
void BM_ReportsPagePeriodShift(benchmark::State& state) {
  auto page = openPage();
  int n = 0;
  for (auto _ : state) page->shift(n++ % 2 ? -1 : 1);
}
BENCHMARK(BM_ReportsPagePeriodShift)->Unit(benchmark::kMillisecond);

// "›" into months no page has shown yet: the books keep the documents' VAT
// groups once computed, so only a first visit computes them. Run alone
// (--benchmark_filter=UnseenMonths), as other benchmarks show some of them.
void BM_ReportsPageShiftIntoUnseenMonths(benchmark::State& state) {
  auto page = openPage();
  page->setAnchor(Date{2024, 12, 1});
  for (auto _ : state) page->shift(1);
}
BENCHMARK(BM_ReportsPageShiftIntoUnseenMonths)->Unit(benchmark::kMillisecond)->Iterations(12);

// Month and quarter in turn.
void BM_ReportsPagePeriodKind(benchmark::State& state) {
  auto page = openPage();
  int n = 0;
  for (auto _ : state) page->setPeriod(n++ % 2 ? 0 : 1);
}
BENCHMARK(BM_ReportsPagePeriodKind)->Unit(benchmark::kMillisecond);

// The result card between "BWA" and "GuV".
void BM_ReportsResultCardMode(benchmark::State& state) {
  auto page = openPage();
  int n = 0;
  for (auto _ : state) page->resultCard()->setMode(n++ % 2 ? "bwa" : "guv");
}
BENCHMARK(BM_ReportsResultCardMode)->Unit(benchmark::kMillisecond);

// The card in "SuSa" for the year: the trial balance of every account booked.
void BM_ReportsSusaYear(benchmark::State& state) {
  auto page = openPage();
  page->setPeriod(2);
  ui::ResultCardModel& card = *page->resultCard();
  card.setMode("susa");
  const Date start = page->reportPeriod().start(), end = page->reportPeriod().end();
  const std::string label = page->reportPeriod().label();
  for (auto _ : state) {
    state.PauseTiming();
    card.setPeriod({}, {}, {});  // an empty period, so that the next one computes anew
    state.ResumeTiming();
    card.setPeriod(start, end, label);
  }
  state.counters["accounts"] = static_cast<double>(card.trialBalance().size());
}
BENCHMARK(BM_ReportsSusaYear)->Unit(benchmark::kMillisecond);

void BM_ReportsWithholdingCard(benchmark::State& state) {
  const Store& store = *firm()->store();
  const Date start{2025, 6, 1}, end{2025, 7, 1};
  std::size_t lines = 0;
  for (auto _ : state) {
    const ui::ConstructionTaxCardView v = ui::constructionTaxCard(store, start, end, end);
    lines = v.withheld.size() + v.byClients.size() + v.missing.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReportsWithholdingCard)->Unit(benchmark::kMillisecond);

// A save elsewhere: the open page computes its blocks anew.
void BM_ReportsPageChangeNotice(benchmark::State& state) {
  auto page = openPage();
  for (auto _ : state) emit firm()->changed();
}
BENCHMARK(BM_ReportsPageChangeNotice)->Unit(benchmark::kMillisecond);

// What "DATEV-Paket mit Belegbildern" does on the window's thread before the
// worker takes over: the copies of the month's records and its bookings.
void BM_DatevPackageWindowThread(benchmark::State& state) {
  Store& store = *firm()->store();
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::packageInput(store, kJanuary, kFebruary, "01/2026"));
}
BENCHMARK(BM_DatevPackageWindowThread)->Unit(benchmark::kMillisecond);

// The same for "Alle Belege als ZIP (…)".
void BM_ReceiptsArchiveWindowThread(benchmark::State& state) {
  Store& store = *firm()->store();
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::archiveInput(store, kJanuary, kFebruary, "01/2026", false));
}
BENCHMARK(BM_ReceiptsArchiveWindowThread)->Unit(benchmark::kMillisecond);

// The worker's part of the package, for scale: PDFs, bookings, the ZIP.
void BM_DatevPackageWorker(benchmark::State& state) {
  Store& store = *firm()->store();
  const ui::PackageInput in = ui::packageInput(store, kJanuary, kFebruary, "01/2026");
  const LocalDateTime now(Date{2026, 2, 3});
  std::size_t files = 0;
  for (auto _ : state) files = ui::datevPackage(in, ui::Resources::pdf(), now).files;
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_DatevPackageWorker)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Belege an DATEV übertragen (…)" for February 2026: 700 invoices and 300
// receipts listed, preselected and laid out as sections.
void BM_DatevUploadDialogOpen(benchmark::State& state) {
  auto& context = firm();
  std::size_t rows = 0;
  for (auto _ : state) {
    ui::DatevUploadModel dialog;
    dialog.setStoreContext(context.get());
    dialog.load(kFebruary, kMarch, "02/2026");
    benchmark::DoNotOptimize(dialog.sections().size());
    rows = dialog.rows().size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DatevUploadDialogOpen)->Unit(benchmark::kMillisecond);

}  // namespace
