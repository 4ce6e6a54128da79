/*
 * These tests check how bookings become ledger postings and how openings, trial balances, account
 * sheets and the CSV export are derived from them. Most start from booking(), which fills a
 * DatevBooking with fixed texts; expand() is tested on it directly, while the Ledger tests first
 * wrap it with committed() or pending(). Expected balances are Soll minus Haben, so a credit
 * balance is negative. The last test changes one ledger record by record and compares it with a
 * ledger built in one go.
 */
#include "core/src/ledger/ledger.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/src/base/money.h"
#include "core/tests/support/printers.h"

namespace korvane {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in korvane
// itself; in the unnamed namespace below they would not be found. A posting without a number
// prints "nr=-".
void PrintTo(const LedgerPosting& p, std::ostream* os) {
  *os << p.date.toIso() << " " << p.konto << "/" << p.gegenkonto << " S " << p.soll.toString()
      << " H " << p.haben.toString() << " nr=" << (p.nr ? std::to_string(*p.nr) : "-")
      << (p.preview ? " vorschau" : "") << " [" << p.beleg << "] " << p.text;
}

// Z is the Soll/Haben pair of the period, K the cumulated pair; the kind is not printed.
void PrintTo(const SusaRow& r, std::ostream* os) {
  *os << r.konto << " \"" << r.bezeichnung << "\" eb=" << r.eb.toString()
      << " Z=" << r.sollZeitraum.toString() << "/" << r.habenZeitraum.toString()
      << " K=" << r.sollKumuliert.toString() << "/" << r.habenKumuliert.toString()
      << (r.vorschau ? " vorschau" : "");
}

namespace {

// No accounts are passed in, yet the tests expect names such as "Bank" for 1200 and automatic VAT
// on 8400, so these must not depend on that list.
const AccountChart kSkr03("SKR03", {});

// With debit left true, a positive amount goes to the Soll of account and the Haben of counter.
// Document and text are fixed because the expansion test compares them in a whole posting.
DatevBooking booking(Date date, const char* account, const char* counter, const char* amount,
                     bool debit = true) {
  return DatevBooking{.date = date,
                      .account = account,
                      .counter = counter,
                      .amount = Decimal::parse(amount),
                      .debit = debit,
                      .document = "B-1",
                      .text = "Buchung"};
}

struct Side {
  const char* konto;
  const char* soll;
  const char* haben;
};

// The size check has to be an ASSERT: it leaves this helper before got[i] could run past the end,
// while the caller goes on with its next case.
void expectSides(const std::vector<LedgerPosting>& got, const std::vector<Side>& want,
                 const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].konto, want[i].konto) << what << " #" << i;
    EXPECT_EQ(got[i].soll, Decimal::parse(want[i].soll)) << what << " #" << i;
    EXPECT_EQ(got[i].haben, Decimal::parse(want[i].haben)) << what << " #" << i;
  }
}

TEST(LedgerExpand, VatSplitByTheBookingOrTheAutomaticAccounts) {
  DatevBooking invoice = booking(Date{2025, 3, 4}, "10001", "8400", "119");
  invoice.tax = "19"_d;
  invoice.taxAccount = "1776";
  // The tax is taken out of the counter account's side: 10001 keeps the gross 119, and 8400 gets
  // 119 - 19 = 100.
  invoice.taxOnCounter = true;
  // Here taxOnCounter stays at its default, so the net amount falls on the account itself: 4930
  // gets 100, 1576 gets 19, and 70001 keeps 119.
  DatevBooking expense = booking(Date{2025, 3, 4}, "4930", "70001", "119");
  expense.tax = "19"_d;
  expense.taxAccount = "1576";
  // A tax amount without a tax account is not split off; both sides carry the full 119.
  DatevBooking taxWithoutAccount = booking(Date{2025, 3, 4}, "4930", "1200", "119");
  taxWithoutAccount.tax = "19"_d;
  DatevBooking reverseCharge = booking(Date{2025, 3, 4}, "3100", "70002", "1000");
  reverseCharge.tax = "0"_d;
  // The 190 is posted once in Soll on 1577 and once in Haben on 1787, so it cancels out and the
  // supplier is still owed just 1000. The booking names neither account; expand() supplies them.
  reverseCharge.rcTax = "190"_d;
  struct {
    std::string what;
    DatevBooking b;
    std::vector<Side> sides;
  } cases[] = {
      {"Rechnung", invoice, {{"10001", "119", "0"}, {"8400", "0", "100"}, {"1776", "0", "19"}}},
      {"Ausgabe", expense, {{"4930", "100", "0"}, {"70001", "0", "119"}, {"1576", "19", "0"}}},
      // Revenue with automatic 19 % against a debtor: VAT on 1776.
      {"automatisch",
       booking(Date{2025, 3, 4}, "10001", "8400", "119"),
       {{"10001", "119", "0"}, {"8400", "0", "100"}, {"1776", "0", "19"}}},
      // Both sides automatic, or neither: no VAT.
      {"beide automatisch",
       booking(Date{2025, 3, 4}, "8400", "3400", "119"),
       {{"8400", "119", "0"}, {"3400", "0", "119"}}},
      {"keine automatisch",
       booking(Date{2025, 3, 4}, "1200", "1800", "50"),
       {{"1200", "50", "0"}, {"1800", "0", "50"}}},
      {"Steuer ohne Konto", taxWithoutAccount, {{"4930", "119", "0"}, {"1200", "0", "119"}}},
      // A negative amount turns the sides.
      {"negativ",
       booking(Date{2025, 3, 4}, "1200", "1890", "-80"),
       {{"1200", "0", "80"}, {"1890", "80", "0"}}},
      {"13b",
       reverseCharge,
       {{"3100", "1000", "0"}, {"70002", "0", "1000"}, {"1577", "190", "0"}, {"1787", "0", "190"}}},
  };
  for (const auto& c : cases) expectSides(expand(c.b, kSkr03, std::nullopt, true), c.sides, c.what);

  // Numbers come out normalised, fields from the booking.
  DatevBooking b = booking(Date{2025, 3, 4}, " 27", "1200", "10");
  // The account was given as " 27": the blank is dropped and the number padded to four digits,
  // "0027", also where the other posting names it as gegenkonto.
  b.kost = "P-1";
  auto postings = expand(b, kSkr03, 7, false);
  ASSERT_EQ(postings.size(), 2u);
  // The whole posting is compared, so fields not listed here, such as haben and preview, must have
  // their defaults.
  EXPECT_EQ(postings[0], (LedgerPosting{.nr = 7,
                                        .date = Date{2025, 3, 4},
                                        .konto = "0027",
                                        .gegenkonto = "1200",
                                        .beleg = "B-1",
                                        .text = "Buchung",
                                        .soll = "10"_d,
                                        .kost = "P-1"}));
  EXPECT_EQ(postings[1].gegenkonto, "0027");
  EXPECT_TRUE(
      expand(booking(Date{2025, 1, 1}, "1200", "9000", "5"), kSkr03, 1, false)[1].opening());
}

TEST(LedgerFiscalYear, StartsInTheChosenMonth) {
  // With a July start, March 2025 still belongs to the year begun in July 2024.
  Ledger july(kSkr03, {}, 7);
  EXPECT_EQ(july.fiscalYearStart(Date{2025, 3, 15}), (Date{2024, 7, 1}));
  EXPECT_EQ(july.fiscalYearStart(Date{2025, 7, 15}), (Date{2025, 7, 1}));
  Ledger january(kSkr03, {}, 1);
  EXPECT_EQ(january.fiscalYearStart(Date{2025, 12, 31}), (Date{2025, 1, 1}));
}

LedgerBooking committed(std::int64_t nr, DatevBooking b) {
  return {.nr = nr, .booking = std::move(b), .preview = false};
}
// The number stays unset, as only committed bookings are given one here.
LedgerBooking pending(DatevBooking b) { return {.booking = std::move(b), .preview = true}; }

TEST(LedgerTrialBalance, OpeningBalancesCarriedOrBooked) {
  std::vector<LedgerBooking> bookings{
      committed(1, booking(Date{2024, 5, 2}, "1200", "8400", "119")),
      committed(2, booking(Date{2024, 6, 2}, "4930", "1200", "19")),
      pending(booking(Date{2024, 12, 30}, "1200", "1890", "1000")),
      pending(booking(Date{2025, 2, 3}, "1200", "8400", "238")),
  };
  // 1200 comes to 119 - 19 + 1000 = 1100, and 1776 holds the 19 of VAT split from the 119. The
  // February booking lies after the opening date and does not count.
  Ledger carried(kSkr03, bookings, 1);
  // Balance-sheet accounts carry every earlier posting, uncommitted too;
  // revenue and expense start at zero.
  EXPECT_EQ(
      carried.openingBalances(Date{2025, 1, 1}),
      (std::map<std::string, Decimal>{{"1200", "1100"_d}, {"1776", "-19"_d}, {"1890", "-1000"_d}}));

  // The ledger built above must not see these two additions: the checks on it further down still
  // expect 1890 carried at -1000.
  bookings.push_back(pending(booking(Date{2025, 1, 1}, "1200", "9000", "500")));
  bookings.push_back(pending(booking(Date{2025, 1, 1}, "9000", "0860", "500")));
  Ledger opened(kSkr03, bookings, 1);
  // Once the year has an opening booking, only its opening postings count.
  EXPECT_EQ(opened.openingBalances(Date{2025, 1, 1}),
            (std::map<std::string, Decimal>{{"0860", "-500"_d}, {"1200", "500"_d}}));

  std::vector<SusaRow> rows = opened.trialBalance(Date{2025, 2, 1}, Date{2025, 2, 28});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].konto, "0860");
  // The opening 500 appears in eb alone and not in the cumulated Soll, which holds just the 238
  // from February. The balance adds both: 500 + 238 = 738.
  EXPECT_EQ(rows[1], (SusaRow{.konto = "1200",
                              .bezeichnung = "Bank",
                              .kind = AccountKind::asset,
                              .eb = "500"_d,
                              .sollZeitraum = "238"_d,
                              .sollKumuliert = "238"_d,
                              .vorschau = true}));
  EXPECT_EQ(rows[1].balance(), "738"_d);
  EXPECT_EQ(rows[2].konto, "1776");
  // The 238 splits into 200 of revenue and 38 of VAT on 1776.
  EXPECT_EQ(rows[3].habenKumuliert, "200"_d);

  // Without previews the uncommitted postings leave period and totals, not the opening.
  std::vector<SusaRow> committedOnly =
      carried.trialBalance(Date{2024, 12, 1}, Date{2024, 12, 31}, false);
  // 1890 is touched by nothing but the pending booking of 30 December, so without previews it has
  // no row at all.
  for (const SusaRow& r : committedOnly) {
    EXPECT_FALSE(r.vorschau) << r.konto;
    EXPECT_NE(r.konto, "1890");
  }
  // The three rows exist through their openings alone, as nothing is dated in January. The -1000
  // on 1890 comes from a pending booking although previews are switched off.
  std::vector<SusaRow> next = carried.trialBalance(Date{2025, 1, 1}, Date{2025, 1, 31}, false);
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[2].konto, "1890");
  EXPECT_EQ(next[2].eb, "-1000"_d);
}

TEST(LedgerTrialBalance, PeriodWithinTheYearAndRowOrder) {
  Ledger l(kSkr03,
           {pending(booking(Date{2025, 1, 10}, "0400", "10000", "100")),
            pending(booking(Date{2025, 3, 31}, "10000", "X-7", "40")),
            pending(booking(Date{2025, 4, 1}, "10000", "1200", "5")),
            pending(booking(Date{2025, 4, 30}, "1200", "0400", "7"))},
           1);
  std::vector<SusaRow> rows = l.trialBalance(Date{2025, 4, 1}, Date{2025, 4, 30});
  std::vector<std::string> order;
  // The telling pair is "1200" before "10000"; compared as text, they would come the other way
  // round.
  for (const SusaRow& r : rows) order.push_back(r.konto);
  // Numbers by value, "0400" before "10000"; a number that is no integer after them.
  EXPECT_EQ(order, (std::vector<std::string>{"0400", "1200", "10000", "X-7"}));
  // On 10000 the 5 of 1 April falls in the period, while the 40 of 31 March only enters the
  // cumulated Soll: 40 + 5 = 45.
  EXPECT_EQ(rows[2].sollZeitraum, "5"_d);
  EXPECT_EQ(rows[2].sollKumuliert, "45"_d);
  EXPECT_EQ(rows[2].habenKumuliert, "100"_d);
  // X-7 has no movement in April but keeps its row through the 40 cumulated since January.
  EXPECT_EQ(rows[3].habenZeitraum, "0"_d);
  EXPECT_EQ(rows[3].habenKumuliert, "40"_d);
  // An account the chart does not know gets a name made from its number and counts as an expense.
  EXPECT_EQ(rows[3].bezeichnung, "(Konto X-7)");
  EXPECT_EQ(rows[3].kind, AccountKind::expense);
}

TEST(LedgerSheet, BeforeThePeriodInTheStartAndRunningBalances) {
  Ledger l(kSkr03,
           {pending(booking(Date{2025, 3, 31}, "1200", "1890", "100")),
            pending(booking(Date{2025, 4, 1}, "4930", "1200", "30")),
            pending(booking(Date{2025, 4, 15}, "1200", "8400", "238")),
            pending(booking(Date{2025, 5, 1}, "4930", "1200", "1"))},
           1);
  AccountSheet april = l.sheet("1200", Date{2025, 4, 1}, Date{2025, 4, 30}, true);
  EXPECT_EQ(april.account.name, "Bank");
  EXPECT_EQ(april.anfang, "100"_d);  // 31 March
  ASSERT_EQ(april.rows.size(), 2u);
  EXPECT_EQ(april.rows[0].first.haben, "30"_d);
  // Each row's second value is the balance after that posting: 100 - 30 = 70, then 70 + 238 = 308.
  // The sheet's debit and credit totals leave out the starting 100, but closing() includes it.
  EXPECT_EQ(april.rows[0].second, "70"_d);
  EXPECT_EQ(april.rows[1].second, "308"_d);
  EXPECT_EQ(april.debit(), "238"_d);
  EXPECT_EQ(april.credit(), "30"_d);
  EXPECT_EQ(april.closing(), "308"_d);
  EXPECT_EQ(l.balanceAt("1200", Date{2025, 4, 30}), "308"_d);
  // The given day itself counts, so the 1 posted on 1 May is already deducted, and the leading
  // blank in the number is ignored.
  EXPECT_EQ(l.balanceAt(" 1200", Date{2025, 5, 1}), "307"_d);
  EXPECT_EQ(l.balanceAt("1200", Date{2025, 3, 30}), "0"_d);
  // An account without postings.
  AccountSheet none = l.sheet("1000", Date{2025, 4, 1}, Date{2025, 4, 30}, true);
  EXPECT_EQ(none.account.name, "Kasse");
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.closing(), "0"_d);
}

TEST(LedgerCsv, TenFieldsWithSidesAndCrLf) {
  std::vector<SusaRow> rows{
      {.konto = "1200",
       .bezeichnung = "Bank \"Nord\"",
       .eb = "-250.50"_d,
       .sollZeitraum = "1000"_d,
       .habenZeitraum = "0.005"_d,
       .sollKumuliert = "1200"_d,
       .habenKumuliert = "10"_d},
  };
  // Amounts are written without a sign, with S or H in the next field, and rounded half up to
  // cents, 0.005 giving 0,01. The Saldo uses the cumulated columns, not the period: -250.50 + 1200
  // - 10 = 939.50. Quotes inside a name are doubled.
  EXPECT_EQ(trialBalanceCsv(rows),
            "Konto;Bezeichnung;EB-Wert;S/H;Soll Zeitraum;Haben Zeitraum;Soll kumuliert;Haben "
            "kumuliert;Saldo;S/H\r\n"
            "1200;\"Bank \"\"Nord\"\"\";250,50;H;1000,00;0,01;1200,00;10,00;939,50;S\r\n");
}

// The kept ledger against one built anew after every change: random records
// replaced and removed, with committed bookings and openings among them.
TEST(LedgerKept, RecordsReplacedInPlaceEqualALedgerBuiltAnew) {
  // The fixed seed gives the same sequence of draws on each run, so a failing step can be
  // reproduced.
  std::mt19937 random(20250401);
  const char* accounts[] = {"1200",  "1000",  "8400", "8300", "4930", "3400",
                            "10001", "70001", "1890", "9000", "0860", "1576"};
  auto any = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto randomBooking = [&] {
    // The 120 possible days run from 1 November 2024 to 28 February 2025, so bookings fall on both
    // sides of the year's start. The 12 must match the length of the accounts array.
    DatevBooking b = booking(Date{2024, 11, 1}.addDays(static_cast<std::int64_t>(any(120))),
                             accounts[any(12)], accounts[any(12)], "1");
    // The cast to int comes before the subtraction, since an unsigned value would wrap below zero.
    // Amounts range from -10.00 to 489.99, so turned sides occur too.
    b.amount = Decimal(static_cast<int>(any(50000)) - 1000).div(100, 2);
    b.debit = any(2) == 0;
    if (any(3) == 0) {
      b.tax = roundHalfUp(b.amount * Decimal::parse("0.19"));
      b.taxAccount = any(2) ? "1776" : "1576";
      b.taxOnCounter = any(2) == 0;
    }
    b.document = "R-" + std::to_string(any(1000));
    return b;
  };
  std::vector<LedgerBooking> batch;
  for (int i = 0; i < 40; ++i) batch.push_back(committed(i + 1, randomBooking()));
  Ledger kept(kSkr03, batch, 1);
  std::map<std::string, std::vector<DatevBooking>> records;
  for (int step = 0; step < 300; ++step) {
    // With 40 ids over 300 steps, ids recur, and existing records get replaced or removed.
    const std::string id = "r" + std::to_string(any(40));
    std::vector<DatevBooking> bookings;
    // The list ends up empty in two of five steps on average: one in five skips the loop, and a
    // quarter of the rest draw zero bookings.
    if (any(5) != 0)
      for (std::size_t n = any(4); n > 0; --n) bookings.push_back(randomBooking());
    kept.setRecord(LedgerSource::document, id, bookings);
    // An empty list means removal, so the reference map drops the id as well; erasing an id it
    // does not hold does nothing.
    if (bookings.empty())
      records.erase(id);
    else
      records[id] = bookings;
    // Building a new ledger is left to every 25th step, which gives 12 comparisons in 300 steps.
    if (step % 25 != 24) continue;

    // Records follow in the map's key order, not in the order they were set. As postings() is
    // compared as a sequence, the kept ledger must give the same order whatever its history.
    std::vector<LedgerBooking> all = batch;
    for (const auto& [rid, list] : records)
      for (const DatevBooking& b : list) all.push_back(pending(b));
    Ledger fresh(kSkr03, all, 1);
    ASSERT_EQ(kept.postings(), fresh.postings()) << "Schritt " << step;
    // Each period ends 40 days after its start, so the one from 15 December runs to 24 January,
    // across the start of the fiscal year.
    for (Date from : {Date{2024, 11, 1}, Date{2024, 12, 15}, Date{2025, 1, 1}, Date{2025, 2, 1}}) {
      const Date to = from.addDays(40);
      ASSERT_EQ(kept.trialBalance(from, to), fresh.trialBalance(from, to)) << from.toIso();
      ASSERT_EQ(kept.trialBalance(from, to, false), fresh.trialBalance(from, to, false));
      ASSERT_EQ(kept.openingBalances(kept.fiscalYearStart(from)),
                fresh.openingBalances(fresh.fiscalYearStart(from)));
      for (const char* a : {"1200", "9000", "10001"}) {
        AccountSheet x = kept.sheet(a, from, to, true);
        AccountSheet y = fresh.sheet(a, from, to, true);
        ASSERT_EQ(x.anfang, y.anfang);
        ASSERT_EQ(x.rows, y.rows) << a;
      }
    }
  }
}

}  // namespace
}  // namespace korvane
