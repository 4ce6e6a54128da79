// The management figures at the store benchmark's size (100,000 documents,
// 5,000 contacts, 20,000 expenses) with 1,000 projects and a ledger of
// 1,000,000 postings: the result report of a year and of the year before,
// the key figures of a year, the twelve-month liquidity (on the first working
// day after the records), plan against actual and the closing proposals.
// Goal: < 200 ms each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/src/ledger/closing.h"
#include "core/src/ledger/controlling_ledger.h"
#include "core/src/ledger/reports.h"
#include "core/src/model/contact_record.h"
#include "core/src/sales/books.h"

namespace {

using namespace korvane;

// Times the yearly reports on one large synthetic firm held in memory. ReportFirm derives every
// record from its loop index by remainders, so each run sees the same data, and ids, account
// numbers and project numbers built from the same formulas tie the records together. The firm is
// built on the first call of firm(), warmed, and then shared read-only by the benchmarks. Each
// benchmark fetches it before its loop and times just the report call.
constexpr int kDocs = 100'000;
constexpr int kContacts = 5'000;
constexpr int kExpenses = 20'000;
constexpr int kProjects = 1'000;
constexpr int kBookings = 440'000;  // with VAT split off, about 1,000,000 postings

// Used both for Project::number and for the cost field of the bookings, so the two must keep the
// same form: project 5 is "P-1005" in either place.
std::string projectNumber(int p) { return "P-" + std::to_string(1000 + p); }

// Of 20 consecutive documents one is an offer, one an order confirmation, two are partial invoices
// and one is a credit note. Remainder 5 alternates: document 5 is a final invoice, document 25 a
// plain one. That makes 2,500 final invoices among 100,000 documents.
DocType typeOf(int i) {
  switch (i % 20) {
    case 0:
      return DocType::offer;
    case 1:
      return DocType::orderConfirmation;
    case 2:
    case 3:
      return DocType::partialInvoice;
    case 4:
      return DocType::creditNote;
    case 5:
      return i % 40 == 5 ? DocType::finalInvoice : DocType::invoice;
    default:
      return DocType::invoice;
  }
}

// Account i of the ledger: debtors, creditors, revenue, costs of every
// group, bank and cash, and now and then work in progress or advances on a
// project.
std::string accountOf(int i) {
  // The remainder by 7 picks the kind of account, further remainders the account itself. Index 9
  // has remainder 2 and divides by 3, giving 8300, while index 2 gives 8400. Index 11 reaches 7080
  // and index 39 reaches 1710. The debtor range 10000 to 14999 matches the debtorAccount values of
  // the 5,000 contacts.
  switch (i % 7) {
    case 0:
      return std::to_string(10000 + i % 5000);
    case 1:
      return std::to_string(70000 + i % 400);
    case 2:
      return i % 3 ? "8400" : "8300";
    case 3:
      return std::to_string(3000 + i % 2000);
    case 4:
      return i % 11 == 0 ? "7080" : i % 13 == 0 ? "1710" : std::to_string(4100 + i % 900);
    default:
      return i % 2 ? "1200" : "1000";
  }
}

// The constructor fills the lists in order of dependence: books need the documents, the ledger's
// chart needs the contacts. bankTransactions and cashBooks stay empty, so the result report works
// without entries from them.
struct ReportFirm {
  CompanySettings company;
  Books books;
  std::vector<ContactRecord> contacts;
  std::vector<Expense> expenses;
  std::vector<Project> projects;
  std::vector<FixedAsset> assets;
  std::vector<ManualBooking> manual;
  std::vector<BankTransaction> bankTransactions;
  std::vector<CashBook> cashBooks;
  std::vector<BudgetPlan> plans;
  // A placeholder ledger without bookings, replaced in the constructor once the contacts for its
  // chart exist.
  Ledger ledger{AccountChart("SKR03", {}), {}, 1};

  ReportFirm() {
    company.name = "Muster Bau GmbH";
    company.chartOfAccounts = "SKR03";
    std::vector<SalesDoc> docs;
    docs.reserve(kDocs);
    for (int i = 0; i < kDocs; ++i) {
      SalesDoc d;
      d.id = "doc-" + std::to_string(i);
      d.type = typeOf(i);
      d.number = "N-" + std::to_string(100000 + i);
      // Four years up to the end of 2025.
      d.date = LocalDateTime(Date{2022, 1, 3}.addDays(i % 1456));
      // The last documents are dated 28 December 2025 and so fall due on 11 January 2026, after
      // the day on which the liquidity benchmark starts.
      d.dueDate = d.date.addDays(14);
      d.finalizedAt = d.date;
      d.status = DocStatus::open;
      // The remainders spread the documents evenly: 20 for each contact and 100 for each project.
      d.contactId = "contact-" + std::to_string(i % kContacts);
      d.buyerName = "Kunde " + std::to_string(i % kContacts);
      d.projectId = "project-" + std::to_string(i % kProjects);
      for (int l = 0; l < 4; ++l) {
        DocLine line;
        line.name = "Position " + std::to_string(l + 1);
        line.quantity = 1 + (i + l) % 9;
        // The remainder is taken before the multiplication. For i = 0 and l = 1 the first argument
        // is 4999 + 1 * 101 = 5100, and the largest possible is 4999 + 12 * 101 = 6211.
        line.price = Decimal(4999 + (i + l) % 13 * 101, 2);
        d.lines.push_back(line);
      }
      if (i % 3 == 0) d.payments.push_back({.date = d.date.addDays(10), .amount = 100});
      docs.push_back(std::move(d));
    }
    // The documents are moved into the books, so from here on they are reached through
    // books.documents().
    books = Books(company, std::move(docs));
    for (int c = 0; c < kContacts; ++c) {
      ContactRecord r;
      r.id = "contact-" + std::to_string(c);
      r.name = "Kunde " + std::to_string(c);
      r.debtorAccount = std::to_string(10000 + c);
      contacts.push_back(std::move(r));
    }
    for (int i = 0; i < kExpenses; ++i) {
      Expense e;
      e.id = "expense-" + std::to_string(i);
      // Offsets run from 0 to 727, so the expenses reach from 2 January 2024 to 29 December 2025
      // and give both benchmarked report years something to count.
      e.date = LocalDateTime(Date{2024, 1, 2}.addDays(i % 728));
      e.supplierName = "Lieferant " + std::to_string(i % 400);
      e.projectId = "project-" + std::to_string(i % kProjects);
      ExpenseLine l;
      l.category = i % 4 == 0 ? ExpenseCategory::subcontractor : ExpenseCategory::material;
      l.net = Decimal(25000 + i % 91 * 1000, 2);
      l.taxRate = 19;
      e.lines = {l};
      // Odd expenses are paid in full five days later, even ones stay open. Subcontractor expenses
      // have an index divisible by 4, hence they are all open. gross() is read after net and
      // taxRate are set.
      if (i % 2) e.payments.push_back({.date = e.date.addDays(5), .amount = l.gross()});
      expenses.push_back(std::move(e));
    }
    for (int p = 0; p < kProjects; ++p) {
      Project pr;
      pr.id = "project-" + std::to_string(p);
      pr.name = "Projekt " + std::to_string(p);
      pr.number = projectNumber(p);
      pr.hourlyCost = 42;
      // The oz text ties a measurement to its position. The measured quantity runs from 0 to 6 and
      // so stays below the 10 of the position; every seventh position has nothing measured.
      for (int k = 0; k < 40; ++k) {
        const std::string oz = "01." + std::to_string(k);
        pr.positions.push_back({.oz = oz, .quantity = 10, .unitPrice = 20 + k});
        pr.measurements.push_back({.oz = oz, .quantity = k % 7});
      }
      for (int t = 0; t < 5; ++t)
        pr.timeEntries.push_back({.date = Date{2025, 3, 1 + t}, .hours = 8, .activity = "Montage"});
      projects.push_back(std::move(pr));
    }
    for (int a = 0; a < 500; ++a) {
      FixedAsset asset;
      asset.number = std::to_string(1000 + a);
      asset.name = "Anlage " + std::to_string(a);
      // The last asset is acquired 1,497 days after the start, on 6 February 2025. Most assets
      // therefore predate the closing year, and 13 of them (487 to 499) are bought within it.
      asset.acquired = LocalDateTime(Date{2021, 1, 1}.addDays(a * 3));
      asset.cost = Decimal(100000 + a * 997, 2);
      // Lives run from 36 to 95 months, so some of the early assets have reached their end before
      // 2025 and others are still running.
      asset.usefulLifeMonths = 36 + a % 60;
      asset.method = a % 9 == 0 ? DepreciationMethod::gwg : DepreciationMethod::linear;
      assets.push_back(std::move(asset));
    }
    // 2,000 bookings over 365 days put five or six on each day of 2025.
    for (int m = 0; m < 2000; ++m)
      manual.push_back({.date = Date{2025, 1, 1}.addDays(m % 365),
                        .account = "4930",
                        .counter = "1200",
                        .amount = 10 + m % 50,
                        .document = "MB-" + std::to_string(m)});

    std::vector<LedgerBooking> bookings;
    bookings.reserve(kBookings);
    for (int i = 0; i < kBookings; ++i) {
      // The bookings rise evenly in date from 1 January 2016 to 30 December 2025, about 120 a day.
      // The LL suffix does the product in 64 bits: it reaches about 1.6 billion here, near the
      // limit of a 32-bit int, and would pass it with more bookings.
      DatevBooking b{.date = Date{2016, 1, 1}.addDays(i * 3652LL / kBookings),
                     .account = accountOf(i),
                     .counter = accountOf(i * 5 + 2),
                     .amount = Decimal(1999 + i % 97 * 1013, 2),
                     .document = "RE-" + std::to_string(i),
                     .text = "Beleg"};
      // Two bookings in three name a project. The second cost field is set on every fifth booking,
      // where i % 40 can only be 0, 5, 10 and so on up to 35, which gives eight different values.
      if (i % 3 != 2) b.kost = projectNumber(i % kProjects);
      if (i % 5 == 0) b.kost2 = "KST-" + std::to_string(i % 40);
      bookings.push_back({.nr = i + 1, .booking = std::move(b)});
    }
    // Must follow the contacts, since the chart is made from them.
    ledger = Ledger(AccountChart::of(company, contacts), bookings, 1);

    BudgetPlan plan{.year = 2025};
    for (const auto& g : kBwaGroups)
      if (g.value != BwaGroup::none) plan.spread(g.value, 120000);
    // The plan benchmark reads plans[0], so this list must not be empty.
    plans = {plan};
    // The repository's books and ledger live as long as the program: warm them.
    for (const SalesDoc& d : books.documents()) benchmark::DoNotOptimize(books.openOf(d));
    benchmark::DoNotOptimize(ledger.trialBalance(Date{2025, 1, 1}, Date{2025, 12, 31}));
    benchmark::DoNotOptimize(ledger.postings().size());
  }
};

// Building the firm is slow, so callers must fetch it before their timed loop; the first benchmark
// to run then pays for it outside its measurement.
const ReportFirm& firm() {
  static const ReportFirm f;
  return f;
}

// The end handed over is 1 January of the following year, whereas the ledger functions below get
// 31 December as their end.
void resultReportOf(benchmark::State& state, int year) {
  const ReportFirm& f = firm();
  for (auto _ : state)
    benchmark::DoNotOptimize(ResultReport::build(
        f.books, f.assets, f.bankTransactions, f.cashBooks, f.books.documents(), f.expenses,
        LocalDateTime(Date{year, 1, 1}), LocalDateTime(Date{year + 1, 1, 1})));
}

void BM_ResultReportOfAYear(benchmark::State& state) { resultReportOf(state, 2025); }
BENCHMARK(BM_ResultReportOfAYear)->Unit(benchmark::kMillisecond);

void BM_ResultReportOfTheYearBefore(benchmark::State& state) { resultReportOf(state, 2024); }
BENCHMARK(BM_ResultReportOfTheYearBefore)->Unit(benchmark::kMillisecond);

void BM_KeyFiguresOfAYear(benchmark::State& state) {
  const ReportFirm& f = firm();
  // The real number of postings, as kBookings counts only the bookings before VAT is split off.
  state.counters["postings"] = static_cast<double>(f.ledger.postingCount());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        keyFigures(f.ledger, Date{2025, 1, 1}, Date{2025, 12, 31}, Decimal(12345)));
}
BENCHMARK(BM_KeyFiguresOfAYear)->Unit(benchmark::kMillisecond);

void BM_ResultsByProjectOfAYear(benchmark::State& state) {
  const ReportFirm& f = firm();
  for (auto _ : state)
    benchmark::DoNotOptimize(resultsByCost(f.ledger, Date{2025, 1, 1}, Date{2025, 12, 31}));
}
BENCHMARK(BM_ResultsByProjectOfAYear)->Unit(benchmark::kMillisecond);

void BM_LiquidityTwelveMonths(benchmark::State& state) {
  const ReportFirm& f = firm();
  for (auto _ : state)
    benchmark::DoNotOptimize(liquidityByMonth(f.books, f.books.documents(), f.expenses,
                                              Decimal(10000), LocalDateTime(Date{2026, 1, 5}),
                                              f.plans, {}, {}));
}
BENCHMARK(BM_LiquidityTwelveMonths)->Unit(benchmark::kMillisecond);

// actualByMonth runs inside the loop, so the time covers gathering the actual figures as well as
// the comparison.
void BM_PlanAgainstActual(benchmark::State& state) {
  const ReportFirm& f = firm();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        planVsActual(f.plans[0], actualByMonth(f.ledger, Date{2025, 1, 1}), 5));
}
BENCHMARK(BM_PlanAgainstActual)->Unit(benchmark::kMillisecond);

void BM_ClosingProposals(benchmark::State& state) {
  const ReportFirm& f = firm();
  for (auto _ : state)
    benchmark::DoNotOptimize(closingProposals(f.assets, f.books, f.books.documents(), {}, f.manual,
                                              f.expenses, Date{2025, 1, 1}, f.ledger, f.projects,
                                              "kim@example.de"));
}
BENCHMARK(BM_ClosingProposals)->Unit(benchmark::kMillisecond);

}  // namespace
