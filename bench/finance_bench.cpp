// The bank, expenses, transfers, rules and cash pages on a firm of 50,000
// bank transactions, 20,000 expenses, 100,000 documents (5,000 of them open)
// and 5,000 contacts. Goals: a page opens under 200 ms; one screen of 30 bank
// rows, their proposals included, under 5 ms; a filter or search keystroke
// under 50 ms; the bank page's change notice with its count of automatic
// allocations under 100 ms; a dialog opens under 50 ms; the supplier
// suggestions of a keystroke under 10 ms; an inbox of 1,000 files scanned
// under 50 ms; the CSV of 10,000 cash entries under 100 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "data/src/receipt_inbox_io.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/finance/bank_rules_ui.h"
#include "ui/finance/cash.h"
#include "ui/finance/finance.h"
#include "ui/finance/transfer_ui.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

// Times the models behind the finance pages and dialogs directly, without QML. A generated firm is
// written to a database file once, opened as a Store and held in one context that the page and
// dialog benchmarks share; all of this happens at first use. A page case sets the context, calls
// componentComplete and then reads rows, as a page on screen would. The inbox scan and the cash
// CSV work on data of their own. Because the store is shared, anything a benchmark writes to it
// stays for those that run later.
constexpr int kDocs = 100000, kContacts = 5000, kExpenses = 20000, kBank = 50000;

bench::ScratchFolder& scratch() {
  static bench::ScratchFolder folder("korvane_finance_bench");
  return folder;
}

const std::string& firmFile() {
  static const std::string path = [] {
    const std::string p = (scratch().path / "firm.db").string();
    // Removing a file that does not exist is no error, so this also works in a new folder; a file
    // left there would otherwise be opened with its old records.
    fs::remove(p);
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    // One transaction for the whole firm, so more than 170,000 records share a single commit.
    db->transaction([&](mv::MervaskTransaction& t) {
      CompanySettings firm;
      firm.name = "Muster Bau GmbH";
      firm.bankAccounts.push_back({.iban = "DE02120300000000202051", .bic = "BYLADEM1001"});
      for (int r = 0; r < 10; ++r)
        firm.bankRules.push_back(
            BankRule{.name = "Regel " + std::to_string(r),
                     .counterpartyContains = "Versorger " + std::to_string(r)});
      textStore("settings").record("company").put(t, firm.toJson());
      static constexpr DocType kTypes[] = {DocType::invoice};
      for (int i = 0; i < kDocs; ++i) {
        // Documents 0, 20, 40 and so on get no payment, which leaves 100,000 / 20 = 5,000 open;
        // one without a number gets none either. The payment is a flat 100,000, not the document's
        // own total.
        SalesDoc d = bench::firmDoc(i, kTypes, kContacts, 5);
        // One in twenty is still open; the others are paid.
        if (d.number && i % 20 != 0)
          d.payments.push_back(Payment{.date = d.date, .amount = Decimal(100000)});
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      bench::putContactsAndExpenses(t, kContacts, 0);
      for (int i = 0; i < kExpenses; ++i) {
        Expense e;
        e.id = "expense-" + std::to_string(i);
        e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
        e.documentNumber = "L-" + std::to_string(50000 + i);
        e.date = LocalDateTime(Date::parse("2025-01-02").addDays(i % 360));
        e.lines.push_back(ExpenseLine{.net = Decimal(100 + i % 400)});
        // gross() is taken from the expense, so the line has to be added first. Numbers divisible
        // by four stay unpaid: 5,000 of the 20,000.
        if (i % 4 != 0) e.payments.push_back(Payment{.date = e.date, .amount = e.gross()});
        // Only the name is set here; no receipt file is written along with it.
        if (i % 3 == 0) e.fileName = "beleg.pdf";
        e.iban = "DE89370400440532013000";
        textStore("expenses").record(e.id).put(t, e.toJson());
      }
      for (int i = 0; i < kBank; ++i)
        textStore("bank")
            .record("tx-" + std::to_string(i))
            .put(t, bench::firmBankTx(i, kContacts, kDocs).toJson());
    });
    // Closed here because firm() opens the same file again through another factory.
    db->close();
    return p;
  }();
  return path;
}

// Function statics are destroyed in the reverse order of their completion. The initialiser calls
// firmFile(), which calls scratch(), so the folder is complete before the context and outlives it:
// the context goes first, while its database file is still in place. Callers get the owning
// pointer by reference and must not reset it.
std::unique_ptr<ui::StoreContext>& firm() {
  static std::unique_ptr<ui::StoreContext> context = [] {
    bench::guiApp();
    auto c = std::make_unique<ui::StoreContext>();
    c->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(firmFile())));
    return c;
  }();
  return context;
}

// The rows a screen shows.
void firstScreen(ui::KeyedRowsModel* rows) {
  // A list shorter than 30 rows is read to its end, and an empty one not at all.
  for (int i = 0; i < 30 && i < rows->count(); ++i) benchmark::DoNotOptimize(rows->rowAt(i));
}

void BM_BankPageOpen(benchmark::State& state) {
  auto& context = firm();
  for (auto _ : state) {
    // Made anew in every iteration, so the figure includes building and destroying the model. No
    // QML engine creates it, hence the explicit componentComplete() after the context is set.
    ui::BankPageModel page;
    page.setStoreContext(context.get());
    page.componentComplete();
    firstScreen(page.rows());
  }
}
BENCHMARK(BM_BankPageOpen)->Unit(benchmark::kMillisecond);

void BM_BankChangeNotice(benchmark::State& state) {
  auto& context = firm();
  ui::BankPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  for (auto _ : state) {
    // The signal is emitted by hand while the records stay the same, so every iteration meets
    // equal data. Reading the label afterwards puts the count of automatic allocations into the
    // timing.
    emit context->changed();
    benchmark::DoNotOptimize(page.autoLabel());
  }
}
BENCHMARK(BM_BankChangeNotice)->Unit(benchmark::kMillisecond);

void BM_BankAutomaticCount(benchmark::State& state) {
  auto& context = firm();
  for (auto _ : state) benchmark::DoNotOptimize(ui::autoAllocationCount(*context->store()));
}
BENCHMARK(BM_BankAutomaticCount)->Unit(benchmark::kMillisecond);

void BM_BankScreenOfRows(benchmark::State& state) {
  auto& context = firm();
  ui::BankPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  firstScreen(page.rows());  // the proposals' index, made with the first screen
  int from = 0;
  for (auto _ : state) {
    page.rows()->refresh();
    for (int i = 0; i < 30; ++i) benchmark::DoNotOptimize(page.rows()->rowAt(from + i));
    // Keeps from at most count - 31, so the last row read, from + 29, exists. With 100 rows it
    // runs 0, 30, 60 and then 90 % 70 = 20. The list must hold more than 30 rows, or the divisor
    // is no longer positive.
    from = (from + 30) % (page.rows()->count() - 30);
  }
}
BENCHMARK(BM_BankScreenOfRows)->Unit(benchmark::kMillisecond);

void BM_BankFilterToggle(benchmark::State& state) {
  auto& context = firm();
  ui::BankPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  for (auto _ : state) {
    // The filter flips each time, so the figure is the mean of switching it on and off.
    page.setOnlyOpen(!page.onlyOpen());
    firstScreen(page.rows());
  }
}
BENCHMARK(BM_BankFilterToggle)->Unit(benchmark::kMillisecond);

void BM_ExpensesPageOpen(benchmark::State& state) {
  auto& context = firm();
  for (auto _ : state) {
    ui::ExpensesPageModel page;
    page.setStoreContext(context.get());
    page.componentComplete();
    firstScreen(page.rows());
  }
}
BENCHMARK(BM_ExpensesPageOpen)->Unit(benchmark::kMillisecond);

void BM_ExpensesSearchKeystroke(benchmark::State& state) {
  auto& context = firm();
  ui::ExpensesPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  // The text grows, shrinks and ends empty, so each pass begins again from the unfiltered list.
  const QStringList typed{"b",           "ba",         "bau",    "baus", "bausto", "baustoff 1",
                          "baustoff 12", "baustoff 1", "bausto", "bau",  ""};
  std::size_t i = 0;
  for (auto _ : state) {
    page.setQuery(typed[static_cast<int>(i++ % typed.size())]);
    firstScreen(page.rows());
  }
}
BENCHMARK(BM_ExpensesSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_TransferPageOpen(benchmark::State& state) {
  auto& context = firm();
  for (auto _ : state) {
    ui::TransferPageModel page;
    page.setStoreContext(context.get());
    page.componentComplete();
    firstScreen(page.rows());
  }
}
BENCHMARK(BM_TransferPageOpen)->Unit(benchmark::kMillisecond);

void BM_RulesPageOpen(benchmark::State& state) {
  auto& context = firm();
  for (auto _ : state) {
    ui::BankRulesPageModel page;
    page.setStoreContext(context.get());
    page.componentComplete();
    // The firm has only ten rules, so the model's own count may end this read before 30.
    firstScreen(page.rules());
  }
}
BENCHMARK(BM_RulesPageOpen)->Unit(benchmark::kMillisecond);

void BM_ExpenseEditorOpen(benchmark::State& state) {
  auto& context = firm();
  // The id must be among those firmFile() writes, as the result is dereferenced unchecked. Number
  // 4711 is a paid expense (4711 % 4 = 3) with a net of 100 + 311 = 411 and no receipt name.
  const Expense& e = *context->store()->expenses.find("expense-4711");
  for (auto _ : state) {
    ui::ExpenseEditorModel editor(context.get(), e);
    benchmark::DoNotOptimize(editor.form());
    benchmark::DoNotOptimize(editor.taxBox());
    benchmark::DoNotOptimize(editor.lines()->rowAt(0));
  }
}
BENCHMARK(BM_ExpenseEditorOpen)->Unit(benchmark::kMillisecond);

void BM_SplitDialogOpen(benchmark::State& state) {
  auto& context = firm();
  const BankTransaction& t = *context->store()->bankTx.find("tx-30");
  for (auto _ : state) {
    ui::SplitBankModel split(context.get(), t, {});
    benchmark::DoNotOptimize(split.invoices().size());
  }
}
BENCHMARK(BM_SplitDialogOpen)->Unit(benchmark::kMillisecond);

void BM_SupplierSuggestions(benchmark::State& state) {
  auto& context = firm();
  // The editor is built once on an empty expense, outside the loop, so only the suggestions are
  // timed.
  ui::ExpenseEditorModel editor(context.get(), Expense{});
  const QStringList typed{"k", "ku", "kun", "kunde 4", "kunde 42", ""};
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        editor.supplierSuggestions(typed[static_cast<int>(i++ % typed.size())]));
}
BENCHMARK(BM_SupplierSuggestions)->Unit(benchmark::kMillisecond);

void BM_InboxScan1000(benchmark::State& state) {
  const fs::path folder = scratch().path / "inbox";
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so each file is complete before the
  // scan. The library may call this function several times; the same names are then overwritten
  // and the folder stays at 1,000 files, 800 PDF and 200 JPG.
  for (int i = 0; i < 1000; ++i)
    std::ofstream(folder / ("scan-" + std::to_string(i) + (i % 5 ? ".pdf" : ".jpg"))) << "x";
  for (auto _ : state) benchmark::DoNotOptimize(ReceiptInbox::pending(folder.string()));
}
BENCHMARK(BM_InboxScan1000)->Unit(benchmark::kMillisecond);

void BM_CashCsv10000(benchmark::State& state) {
  // The starting amount exceeds all outflows together: 6,666 expenses of at most 94.80 come to
  // under 632,000.
  CashBook book(Decimal(1000000), LocalDateTime(Date::parse("2020-01-01")));
  for (int i = 0; i < 10000; ++i) {
    const bool in = i % 3 == 0;
    // Every third entry is income and the sign follows the kind: i = 0 gives 5.80, i = 1 gives
    // -6.80. Ten entries share a day. Each is appended before the next is drafted, so draft()
    // works on a book that holds the earlier ones.
    CashEntry e =
        book.draft({.amount = Decimal::parse((in ? "" : "-") + std::to_string(5 + i % 90) + ".80"),
                    .category = in ? std::nullopt : std::optional(ExpenseCategory::office),
                    .date = LocalDateTime(Date::parse("2020-01-02").addDays(i / 10)),
                    .kind = in ? CashKind::income : CashKind::expense,
                    .receiptNumber = "B-" + std::to_string(i),
                    .taxRate = Decimal(19),
                    .text = "Barverkauf; Kleinteile €"});
    book.entries.push_back(e);
  }
  for (auto _ : state) benchmark::DoNotOptimize(ui::cashCsvBytes(book));
}
BENCHMARK(BM_CashCsv10000)->Unit(benchmark::kMillisecond);

void BM_CashEntryDialogOpen(benchmark::State& state) {
  auto& context = firm();
  Store& s = *context->store();
  // firmFile() writes no cash book, so the first run opens one in the shared store; later calls
  // find it and add no second.
  if (s.cashBooks.empty()) s.openCashBook("Kasse", LocalDateTime(Date::parse("2025-01-01")), 100);
  const std::string id = s.cashBooks[0].id;
  for (auto _ : state) {
    ui::CashEntryModel entry(context.get(), id, false);
    benchmark::DoNotOptimize(entry.hints());
  }
}
BENCHMARK(BM_CashEntryDialogOpen)->Unit(benchmark::kMillisecond);

}  // namespace
