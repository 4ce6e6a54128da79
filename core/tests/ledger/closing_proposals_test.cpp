#include <gtest/gtest.h>

#include "core/src/ledger/closing.h"
#include "core/src/sales/books.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

FixedAsset asset(const char* number, const char* name, DepreciationMethod method, Date acquired,
                 const char* cost, int months = 36, const char* account = "") {
  FixedAsset a;
  a.number = number;
  a.name = name;
  a.method = method;
  a.acquired = LocalDateTime(acquired);
  a.cost = Decimal::parse(cost);
  a.usefulLifeMonths = months;
  a.account = account;
  return a;
}

SalesDoc projectDoc(const char* projectId, DocType type, Date date, const char* net,
                    bool final = true) {
  SalesDoc d;
  d.type = type;
  d.status = final ? DocStatus::open : DocStatus::draft;
  d.date = LocalDateTime(date);
  if (final) d.finalizedAt = d.date;
  d.projectId = projectId;
  DocLine l;
  l.name = "Leistung";
  l.quantity = 1;
  l.price = Decimal::parse(net);
  d.lines = {l};
  return d;
}

Expense projectCost(const char* projectId, const char* net) {
  Expense e;
  e.date = LocalDateTime(Date{2025, 5, 1});
  e.projectId = projectId;
  e.lines = {ExpenseLine{
      .net = Decimal::parse(net), .taxRate = 19, .category = ExpenseCategory::material}};
  return e;
}

LedgerBooking onProject(Date date, const char* debit, const char* credit, const char* amount,
                        const char* kost) {
  return LedgerBooking{.booking = DatevBooking{.date = date,
                                               .account = debit,
                                               .counter = credit,
                                               .amount = Decimal::parse(amount),
                                               .kost = kost,
                                               .tax = Decimal()}};
}

// A firm with one project in every state the closing tells apart.
struct ClosingFirm {
  CompanySettings company;
  std::vector<FixedAsset> assets;
  std::vector<Project> projects;
  std::vector<SalesDoc> documents;
  std::vector<Expense> expenses;
  std::vector<ManualBooking> manual;
  std::vector<LedgerBooking> posted;
  Date yearStart{2025, 1, 1};

  explicit ClosingFirm(const std::string& chart) {
    company.chartOfAccounts = chart;
    const bool skr04 = chart == "SKR04";
    const char* wip = skr04 ? "1080" : "7080";
    const char* change = skr04 ? "4815" : "8970";
    const char* advances = skr04 ? "3250" : "1710";
    const char* bank = skr04 ? "1800" : "1200";

    auto project = [&](const char* id, const char* number, const char* name) -> Project& {
      Project p;
      p.id = id;
      p.number = number;
      p.name = name;
      projects.push_back(p);
      return projects.back();
    };
    project("p-cost", "P-1", "Kosten");  // nothing measured: at cost
    Project& measured = project("p-measured", "P-2", "Gemessen");
    measured.positions = {{.oz = "01", .unitPrice = 99}, {.oz = "01", .unitPrice = 40}};
    measured.measurements = {{.oz = "01", .quantity = 10}, {.oz = "99", .quantity = 5}};
    Project& over = project("p-over", "P-3", "Mehr gemessen");
    over.positions = {{.oz = "01", .unitPrice = 150}};
    over.measurements = {{.oz = "01", .quantity = 10}};
    project("p-final", "P-4", "Abgerechnet");
    project("p-partial", "", "Abschlag ohne Nummer");
    for (const char* id : {"p-cost", "p-measured", "p-over"})
      expenses.push_back(projectCost(id, "1000"));

    // Booked before: 600 work in progress on P-2 in 2024; on P-4 stock and
    // advances the final invoice now releases.
    posted = {onProject({2024, 12, 31}, wip, change, "600", "P-2"),
              onProject({2024, 12, 31}, wip, change, "700", "P-4"),
              onProject({2025, 3, 1}, bank, advances, "2000", "P-4"),
              // On another project key and after the year: not counted.
              onProject({2025, 3, 1}, wip, change, "55", "P-9"),
              onProject({2026, 1, 2}, wip, change, "66", "P-2")};
    documents = {projectDoc("p-final", DocType::partialInvoice, {2025, 3, 1}, "2000"),
                 projectDoc("p-final", DocType::finalInvoice, {2025, 11, 3}, "5000"),
                 projectDoc("p-partial", DocType::partialInvoice, {2025, 6, 2}, "1000"),
                 projectDoc("p-partial", DocType::partialInvoice, {2025, 7, 2}, "300", false),
                 projectDoc("p-partial", DocType::partialInvoice, {2026, 1, 5}, "400"),
                 projectDoc("p-partial", DocType::partialInvoice, {2025, 8, 1}, "500")};
    documents.back().status = DocStatus::cancelled;

    assets = {asset("1000", "Bagger", DepreciationMethod::linear, {2024, 1, 10}, "3600"),
              asset("1001", "Akkuschrauber", DepreciationMethod::gwg, {2025, 5, 10}, "500"),
              asset("1002", "Transporter", DepreciationMethod::linear, {2025, 7, 1}, "36000", 72,
                    skr04 ? "0540" : "0350"),
              asset("1003", "Altgerät", DepreciationMethod::none, {2025, 2, 1}, "900"),
              asset("1004", "Zukunft", DepreciationMethod::linear, {2026, 2, 1}, "900"),
              asset("1005", "Schon gebucht", DepreciationMethod::linear, {2025, 1, 1}, "1200", 12),
              asset("1006", "Gerüst", DepreciationMethod::linear, {2024, 1, 1}, "3600")};
    // Booked inside the year (its reversal does not bring the proposal back)
    // and, for 1006, only in the year before.
    ManualBooking afa{.date = {2025, 12, 31},
                      .account = "4830",
                      .counter = "0420",
                      .amount = 100,
                      .document = "AfA 1005",
                      .kind = ManualBookingKind::closing};
    ManualBooking before = afa;
    before.document = "AfA 1006";
    before.date = {2024, 12, 31};
    manual = {afa, afa.reversal({2025, 12, 31}, ""), before};
  }

  Ledger ledger() const {
    return Ledger(AccountChart(company.chartOfAccounts, {}), posted,
                  static_cast<int>(company.fiscalYearStartMonth));
  }
  std::vector<ClosingProposal> proposals() const {
    Books books(company, documents);
    return closingProposals(assets, books, documents, {}, manual, expenses, yearStart, ledger(),
                            projects, "kim@example.de");
  }
  // What the repository does when the user accepts them.
  void book(const std::vector<ClosingProposal>& list) {
    AccountChart chart(company.chartOfAccounts, {});
    for (const ClosingProposal& p : list) {
      manual.push_back(p.booking);
      posted.push_back(LedgerBooking{.booking = p.booking.toBooking(chart)});
    }
  }
};

struct Expected {
  const char* account;
  const char* counter;
  const char* amount;
  const char* text;
  const char* document;
  const char* costCenter;
};

void expectBookings(const std::vector<ClosingProposal>& got, const std::vector<Expected>& want,
                    Date end) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ManualBooking& b = got[i].booking;
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(b.account, want[i].account);
    EXPECT_EQ(b.counter, want[i].counter);
    EXPECT_EQ(b.amount, Decimal::parse(want[i].amount));
    EXPECT_EQ(b.text, want[i].text);
    EXPECT_EQ(b.document, want[i].document);
    EXPECT_EQ(b.costCenter, want[i].costCenter);
    EXPECT_EQ(b.date, end);
    EXPECT_EQ(b.kind, ManualBookingKind::closing);
    EXPECT_EQ(b.user, "kim@example.de");
  }
}

TEST(ClosingProposals, EveryKindInBothChartsAndNoneOnceBooked) {
  for (const bool skr04 : {false, true}) {
    SCOPED_TRACE(skr04 ? "SKR04" : "SKR03");
    ClosingFirm firm(skr04 ? "SKR04" : "SKR03");
    const std::vector<ClosingProposal> got = firm.proposals();
    const char* a = "Abschluss 2025";
    expectBookings(
        got,
        skr04
            ? std::vector<Expected>{{"6220", "0650", "1200", "AfA 1000 Bagger", "AfA 1000", ""},
                                    {"6260", "0670", "500", "AfA 1001 Akkuschrauber", "AfA 1001",
                                     ""},
                                    {"6220", "0540", "3000", "AfA 1002 Transporter", "AfA 1002",
                                     ""},
                                    {"6220", "0650", "1200", "AfA 1006 Gerüst", "AfA 1006", ""},
                                    {"1080", "4815", "1000", "Unfertige Leistungen P-1", a, "P-1"},
                                    {"4815", "1080", "200", "Unfertige Leistungen P-2", a, "P-2"},
                                    {"1080", "4815", "1000", "Unfertige Leistungen P-3", a, "P-3"},
                                    {"4815", "1080", "700", "Unfertige Leistungen P-4", a, "P-4"},
                                    {"3250", "4400", "2000", "Erhaltene Anzahlungen P-4", a, "P-4"},
                                    {"4400", "3250", "1000",
                                     "Erhaltene Anzahlungen Abschlag ohne Nummer", a,
                                     "Abschlag ohne Nummer"}}
            : std::vector<Expected>{{"4830", "0420", "1200", "AfA 1000 Bagger", "AfA 1000", ""},
                                    {"4855", "0480", "500", "AfA 1001 Akkuschrauber", "AfA 1001",
                                     ""},
                                    {"4830", "0350", "3000", "AfA 1002 Transporter", "AfA 1002",
                                     ""},
                                    {"4830", "0420", "1200", "AfA 1006 Gerüst", "AfA 1006", ""},
                                    {"7080", "8970", "1000", "Unfertige Leistungen P-1", a, "P-1"},
                                    {"8970", "7080", "200", "Unfertige Leistungen P-2", a, "P-2"},
                                    {"7080", "8970", "1000", "Unfertige Leistungen P-3", a, "P-3"},
                                    {"8970", "7080", "700", "Unfertige Leistungen P-4", a, "P-4"},
                                    {"1710", "8400", "2000", "Erhaltene Anzahlungen P-4", a, "P-4"},
                                    {"8400", "1710", "1000",
                                     "Erhaltene Anzahlungen Abschlag ohne Nummer", a,
                                     "Abschlag ohne Nummer"}},
        {2025, 12, 31});
    if (got.size() != 10) continue;
    EXPECT_EQ(got[0].reason,
              "Abschreibung 2025 laut Anlagenverzeichnis (Linear (§ 7 Abs. 1 EStG))");
    EXPECT_EQ(got[1].reason,
              "Abschreibung 2025 laut Anlagenverzeichnis (GWG, sofort (§ 6 Abs. 2 EStG))");
    EXPECT_EQ(got[4].reason,
              "Herstellungskosten 1.000,00 €, Leistungsstand 0,00 €, angesetzt 1.000,00 € "
              "(bisher 0,00 €)");
    // Measured 10 × 40 (the later position of "01"), the unknown "99" adds nothing.
    EXPECT_EQ(got[5].reason,
              "Herstellungskosten 1.000,00 €, Leistungsstand 400,00 €, angesetzt 400,00 € "
              "(bisher 600,00 €)");
    EXPECT_EQ(got[6].reason,
              "Herstellungskosten 1.000,00 €, Leistungsstand 1.500,00 €, angesetzt 1.000,00 € "
              "(bisher 0,00 €)");
    EXPECT_EQ(got[7].reason, "Projekt schlussgerechnet: Bestand auflösen");
    EXPECT_EQ(got[8].reason, "Projekt schlussgerechnet: Anzahlungen in Erlös umbuchen");
    EXPECT_EQ(got[9].reason,
              "Abschlagsrechnungen netto 1.000,00 € vor der Abnahme (bisher 0,00 €)");

    firm.book(got);
    EXPECT_TRUE(firm.proposals().empty());
  }
}

TEST(ClosingProposals, FiscalYearFromJulyClosesOnTheThirtiethOfJune) {
  ClosingFirm firm("SKR03");
  firm.company.fiscalYearStartMonth = 7;
  firm.yearStart = {2024, 7, 1};
  firm.assets = {asset("2000", "Kran", DepreciationMethod::linear, {2024, 1, 1}, "1200", 12)};
  firm.projects.resize(1);  // P-1 at its cost
  const std::vector<ClosingProposal> got = firm.proposals();
  expectBookings(got,
                 {{"4830", "0420", "600", "AfA 2000 Kran", "AfA 2000", ""},
                  {"7080", "8970", "1000", "Unfertige Leistungen P-1", "Abschluss 2024", "P-1"}},
                 {2025, 6, 30});
  EXPECT_EQ(got[0].reason.substr(0, 18), "Abschreibung 2024 ");
}

TEST(ClosingProposals, PerformedValueRoundsEachLine) {
  Project p;
  EXPECT_EQ(performedValue(p), 0);
  p.positions = {{.oz = "1", .unitPrice = "0.333"_d}, {.oz = "2", .unitPrice = "10"_d}};
  p.measurements = {{.oz = "1", .quantity = "1.5"_d},   // 0.4995 → 0.50
                    {.oz = "1", .quantity = "1.5"_d},   // again 0.50, not 0.999 → 1.00 once
                    {.oz = "2", .quantity = "-2"_d},    // a deduction
                    {.oz = "3", .quantity = "100"_d}};  // no such position
  EXPECT_EQ(performedValue(p), "-19"_d);
}

}  // namespace
}  // namespace korvane
