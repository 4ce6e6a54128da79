// The controlling, recurring and dunning screens over a firm of 100,000
// sales documents on 1,000 projects, 5,000 contacts, 20,000 expenses on
// projects and cost centres and 270,000 manual bookings: about 1,000,000
// postings, 500 recurring plans and some 2,000 overdue invoices. Goals: the
// controlling page open < 300 ms, a grouping or year change < 150 ms, the
// recurring page of 500 plans < 50 ms, the dunning proposals < 50 ms, 50
// letters to a ZIP file < 5 s with no stretch over 50 ms in which the window
// would not answer.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <set>
#include <string>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/ledger/manual_booking.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/sales/books.h"
#include "ui/books/controlling_ledger_ui.h"
#include "ui/books/dunning_ui.h"
#include "ui/books/recurring.h"
#include "ui/shell/store_context.h"

namespace {

using namespace korvane;

// Times the controlling, recurring and dunning page models against one large firm.
// controllingFirm() writes the records to a database file once per process; firm() opens that file
// once, sets a fixed clock and hands every benchmark the same StoreContext. A benchmark then plays
// the part of the window: it creates a page model, gives it the context, calls componentComplete()
// and reads the resulting lists. Because the store is shared, what one benchmark saves is seen by
// those after it.
constexpr int kProjects = 1000;
constexpr int kBookings = 270000;
constexpr int kPlans = 500;
constexpr int kLetters = 50;
const char* const kCenters[] = {"100", "200", "900", "910"};

// Left unpaid: a third of the customers' first invoice and a ninth of
// their second, so some customers owe one invoice and some two.
bool leftOverdue(int i) {
  // Document 5009 is round 1 of customer 9 and stays unpaid; document 5003 belongs to customer 3
  // and does not, so that customer owes document 3 alone. Multiples of 9 are multiples of 3 too,
  // so whoever owes the second invoice also owes the first.
  const int customer = i % bench::kContacts, round = i / bench::kContacts;
  return (round == 0 && customer % 3 == 0) || (round == 1 && customer % 9 == 0);
}

SalesDoc controllingDoc(const Books& books, int i) {
  static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::creditNote};
  SalesDoc d = bench::firmDoc(i, kTypes, bench::kContacts, 3);
  // Offsets 0 to 339 end on 7 December 2025. With 14 days to pay, offset 332 falls due on 14
  // December, one day before the clock set in firm(); the last few offsets are not yet due then.
  d.date = LocalDateTime(Date{2025, 1, 2}.addDays(i % 340));
  if (i % 4 == 0) d.projectId = "project-" + std::to_string(i / 4 % kProjects);
  // Has to come before the number check below: it makes the document a numbered invoice whatever
  // firmDoc() returned, so that it gets its finalized date, due date and open status there.
  if (leftOverdue(i)) {
    d.type = DocType::invoice;
    d.number = "RE-" + std::to_string(100000 + i);
  }
  if (d.number) {
    d.finalizedAt = d.date;
    d.dueDate = LocalDateTime(d.date.date().addDays(14));
    d.status = DocStatus::open;
    // The payment is the full gross amount, which keeps it in step with the status paid. Numbered
    // credit notes pass this by and stay open.
    if (d.type == DocType::invoice && !leftOverdue(i)) {
      d.payments.push_back(Payment{.id = "pay-" + std::to_string(i),
                                   .date = LocalDateTime(d.date.date().addDays(10)),
                                   .amount = books.grossOf(d)});
      d.status = DocStatus::paid;
    }
  }
  return d;
}

// The lambda runs on the first call alone; later calls return the stored path. The database is
// closed before the path is handed out, since firm() opens the same file again.
const std::string& controllingFirm() {
  static const std::string path = [] {
    const std::string p = bench::freshBenchPath("controlling_ui.db");
    mervask::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    const Books books;
    db->transaction([&](mervask::MervaskTransaction& t) {
      for (int i = 0; i < bench::kDocs; ++i) {
        const SalesDoc d = controllingDoc(books, i);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      // Zero expenses from the helper, because the loop below writes its own with projects and
      // cost centres.
      bench::putContactsAndExpenses(t, bench::kContacts, 0);
      static constexpr ExpenseCategory kCategories[] = {
          ExpenseCategory::material, ExpenseCategory::material, ExpenseCategory::other,
          ExpenseCategory::personnel, ExpenseCategory::hospitality};
      for (int i = 0; i < bench::kExpenses; ++i) {
        Expense e;
        e.id = "expense-" + std::to_string(i);
        e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
        e.documentNumber = "ER-" + std::to_string(i);
        e.date = LocalDateTime(Date{2025, 1, 2}.addDays(i % 340));
        e.lines.push_back(ExpenseLine{.net = Decimal(5000 + i % 90000, 2),
                                      .category = kCategories[i % 5]});
        // Expense 6 gets project-2 and cost centre 910, expense 3 a project alone, expense 2 a
        // cost centre alone and expense 1 neither.
        if (i % 3 == 0) e.projectId = "project-" + std::to_string(i / 3 % kProjects);
        if (i % 2 == 0) e.costCenter2 = kCenters[i / 2 % 4];
        textStore("expenses").record(e.id).put(t, e.toJson());
      }
      for (int p = 0; p < kProjects; ++p) {
        Project project;
        project.id = "project-" + std::to_string(p);
        project.name = "Baustelle " + std::to_string(p);
        project.number = "P-" + std::to_string(1000 + p);
        textStore("projects").record(project.id).put(t, project.toJson());
      }
      static const char* kAccounts[] = {"1000", "1200", "4930", "4210", "1800", "4980"};
      for (int i = 0; i < kBookings; ++i) {
        // The date multiplies before it divides, since i / kBookings would be 0 throughout; the
        // product peaks near 985 million, within a 32-bit int. Booking 135000 lands on day 1825,
        // 31 December 2020, and the last one on 29 December 2025. Account and counter are
        // neighbours in kAccounts, so they always differ.
        ManualBooking b{.id = "mb-" + std::to_string(i),
                        .date = Date{2016, 1, 2}.addDays(i * 3650 / kBookings),
                        .account = kAccounts[i % 6],
                        .counter = kAccounts[(i + 1) % 6],
                        .amount = Decimal(1000 + i % 9000, 2),
                        .text = "Umbuchung " + std::to_string(i),
                        .document = "U-" + std::to_string(i)};
        if (i % 5 == 0) b.costCenter2 = kCenters[i / 5 % 4];
        textStore("bookings").record(b.id).put(t, b.toJson());
      }
      for (int i = 0; i < kPlans; ++i) {
        RecurringPlan plan;
        plan.id = "plan-" + std::to_string(i);
        plan.name = "Wartungsvertrag " + std::to_string(i);
        static constexpr DocType kInvoice[] = {DocType::invoice};
        plan.template_ = bench::firmDoc(i * 7 + 1, kInvoice, bench::kContacts, 2);
        plan.template_.number.reset();
        plan.template_.finalizedAt.reset();
        plan.template_.status = DocStatus::draft;
        // Offsets 0 to 44 of the 90 reach up to 15 December, the day set in firm(), so about half
        // of the plans have a next date that has come.
        plan.nextDate = LocalDateTime(Date{2025, 11, 1}.addDays(i % 90));
        plan.intervalMonths = 1 + i % 12;
        plan.autoFinalize = i % 2 == 0;
        plan.active = i % 25 != 0;
        for (int n = 0; n < i % 24; ++n) plan.createdDocIds.push_back("doc-" + std::to_string(n));
        textStore("recurring").record(plan.id).put(t, plan.toJson());
      }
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
    c->setStore(Store::_load(mervask::databaseFactoryIo().openDatabase(controllingFirm())));
    // A fixed clock keeps the overdue invoices and the current year the same on whatever day the
    // benchmark runs.
    c->setNow(LocalDateTime(Date{2025, 12, 15}, 10));
    Store& s = *c->store();
    s.saveCostCenters(ui::proposedCostCenters());
    BudgetPlan plan{.year = 2025};
    plan.spread(BwaGroup::revenue, Decimal(9000000));
    plan.spread(BwaGroup::material, Decimal(3500000));
    plan.spread(BwaGroup::personnel, Decimal(2800000));
    s.saveBudget(plan);
    // Built once, as the running program keeps them.
    (void)s.books();
    (void)s.ledger().postingCount();
    return c;
  }();
  return *context;
}

// Indexed by the benchmark argument, which also goes to setTab(), so the order must match the
// page's tab numbers. DenseRange(0, 3) includes both ends; a fifth tab needs a new entry here and
// a wider range.
const char* const kTabs[] = {"costs", "plan", "cash", "kpis"};

void BM_ControllingPageOpen(benchmark::State& state) {
  ui::StoreContext& c = firm();
  state.SetLabel(kTabs[state.range(0)]);
  state.counters["postings"] = static_cast<double>(c.store()->ledger().postingCount());
  int rows = 0;
  for (auto _ : state) {
    ui::ControllingPageState page;
    // The tab is set before the context and componentComplete(), so the page opens on it and no
    // change of tab is timed. A QML engine would call componentComplete() itself after the initial
    // properties; here it is done by hand.
    page.setTab(static_cast<int>(state.range(0)));
    page.setStoreContext(&c);
    page.componentComplete();
    rows = static_cast<int>(page.costRows().size() + page.planRows().size() +
                            page.cashRows().size() + page.kpiRows().size());
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ControllingPageOpen)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ControllingGroupingChange(benchmark::State& state) {
  ui::StoreContext& c = firm();
  ui::ControllingPageState page;
  page.setStoreContext(&c);
  page.componentComplete();
  bool byCostCenter = false;
  for (auto _ : state) {
    // The flag flips before each call, so every pass is a real change of grouping; a constant
    // would be one on the first pass at most.
    page.setByCostCenter(byCostCenter = !byCostCenter);
    benchmark::DoNotOptimize(page.costRows().size());
  }
}
BENCHMARK(BM_ControllingGroupingChange)->Unit(benchmark::kMillisecond);

void BM_ControllingYearChange(benchmark::State& state) {
  ui::StoreContext& c = firm();
  state.SetLabel(kTabs[state.range(0)]);
  ui::ControllingPageState page;
  page.setTab(static_cast<int>(state.range(0)));
  page.setStoreContext(&c);
  page.componentComplete();
  int year = 2025;
  for (auto _ : state) {
    // Starts with 2024 and alternates. The firm's documents and expenses are all dated 2025, while
    // its manual bookings reach back to 2016, so the two years differ much in size.
    page.setYear(year = year == 2025 ? 2024 : 2025);
    benchmark::DoNotOptimize(page.costRows().size() + page.planRows().size() +
                             page.kpiRows().size());
  }
}
BENCHMARK(BM_ControllingYearChange)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_RecurringPageOf500Plans(benchmark::State& state) {
  ui::StoreContext& c = firm();
  int rows = 0;
  for (auto _ : state) {
    ui::RecurringPageModel page;
    page.setStoreContext(&c);
    page.componentComplete();
    rows = static_cast<int>(page.plans().size());
  }
  state.counters["plans"] = rows;
}
BENCHMARK(BM_RecurringPageOf500Plans)->Unit(benchmark::kMillisecond);

// The page as it comes up: the proposals made and their groups read.
void BM_DunningProposals(benchmark::State& state) {
  ui::StoreContext& c = firm();
  int proposals = 0, groups = 0;
  for (auto _ : state) {
    ui::DunningPageModel page;
    page.setStoreContext(&c);
    page.componentComplete();
    proposals = page.proposalCount();
    groups = static_cast<int>(page.groups().size());
  }
  state.counters["proposals"] = proposals;
  state.counters["groups"] = groups;
}
BENCHMARK(BM_DunningProposals)->Unit(benchmark::kMillisecond);

// The first 50 customers' letters, some of one and some of two invoices,
// rendered, packed, saved and recorded. Each run takes customers the runs
// before have reminded already, so it stays last.
void BM_DunningFiftyLettersToZip(benchmark::State& state) {
  ui::StoreContext& c = firm();
  double longest = 0;
  std::size_t bytes = 0;
  int invoices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ui::DunningPageModel page;
    page.setStoreContext(&c);
    page.componentComplete();
    std::set<std::string> customers;
    invoices = 0;
    for (const QVariant& g : page.groups()) {
      const QVariantMap group = g.toMap();
      // Decided before the insert: sizes 0 to 49 admit fifty customers. The rows of later groups
      // are deselected explicitly, so the starting selection does not matter.
      const bool take = customers.size() < kLetters;
      if (take) customers.insert(group["key"].toString().toStdString());
      for (const QVariant& row : group["rows"].toList()) {
        page.setSelected(row.toMap()["id"].toString(), take);
        invoices += take ? 1 : 0;
      }
    }
    bool saved = false;
    QObject::connect(&page, &ui::DunningPageModel::saveFile,
                     [&](const QString&, const QByteArray& zip) {
                       bytes = static_cast<std::size_t>(zip.size());
                       // The save dialog answers from the event loop.
                       QTimer::singleShot(0, &page, [&] {
                         saved = true;
                         page.zipSaved(true);
                       });
                     });
    state.ResumeTiming();
    QElapsedTimer start;
    start.start();
    page.create();  // the part before its first pause
    // create() is called directly and not from the event loop, so its first stretch is measured by
    // hand, in milliseconds, and then compared with the longest one runUntil() reports.
    longest = std::max(longest, static_cast<double>(start.nsecsElapsed()) / 1e6);
    longest = std::max(longest, bench::runUntil([&] { return !page.busy(); }));
    // Without this a run that ended early and offered no file would pass for a fast one.
    if (!saved) state.SkipWithError("no ZIP file was offered");
  }
  state.counters["invoices"] = invoices;
  state.counters["zip_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_DunningFiftyLettersToZip)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
