/*
 * Turns the records of a small firm into DATEV bookings and compares them with rows worked out by
 * hand. generate() runs the chain: Books from company and documents, a DatevExporter for the
 * firm's chart, then the bookings of one period. The month tests check a whole firm in both charts
 * against tables written in SKR03 numbers, which table() translates where SKR04 is wanted. The
 * smaller tests put just the records they need into a Case and look at single fields. Bookings are
 * compared by position, so the order of documents, expenses, cash books and bank transactions is
 * part of what is tested.
 */
#include "core/src/ledger/datev_booking.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "core/src/sales/books.h"
#include "core/tests/support/checked_invoice.h"
#include "core/tests/support/small_firm.h"

namespace korvane {

// GoogleTest finds this printer through the namespace of DatevBooking, so it must stay in korvane
// and outside the unnamed namespace; otherwise a failed comparison prints raw bytes. S stands for
// debit and H for credit. An unset optional prints as a dash, which keeps a missing tax apart from
// a tax of 0.
void PrintTo(const DatevBooking& b, std::ostream* os) {
  *os << b.date.toIso() << " " << b.account << "/" << b.counter << " " << b.amount.toString()
      << (b.debit ? " S" : " H") << " [" << b.document << "] \"" << b.text << "\""
      << " kost=" << b.kost.value_or("-") << " kost2=" << b.kost2.value_or("-")
      << " tax=" << (b.tax ? b.tax->toString() : "-") << "@" << b.taxAccount.value_or("-")
      << (b.taxOnCounter ? " onCounter" : "") << " rc=" << (b.rcTax ? b.rcTax->toString() : "-")
      << " bu=" << b.bu << " guid=" << b.guid.value_or("-");
}

namespace {

using testing::april;
using testing::march;
using testing::SmallFirm;
using testing::smallFirmMarch;

// The end date is the first day of the next month and no longer belongs to the period: a payment
// of 31 March is booked in kMarch, and 1 April starts kApril without a gap or an overlap.
const BookingPeriod kMarch{Date{2024, 3, 1}, Date{2024, 4, 1}};
const BookingPeriod kApril{Date{2024, 4, 1}, Date{2024, 5, 1}};

// One row of the hand-written tables, in the accounts of SKR03.
struct Row {
  // Only month and day are given; table() adds the year 2024.
  int month;
  int day;
  const char* account;
  const char* counter;
  const char* amount;
  // True books the amount as a debit on account, false as a credit. The amount itself is written
  // without a sign in both cases.
  bool debit;
  const char* document;
  const char* text;
  // The fields from here on have defaults, so a row can stop after its text. A null pointer
  // becomes an unset optional in table().
  const char* kost = nullptr;
  const char* tax = nullptr;  // none
  const char* taxAccount = nullptr;
  // True when the VAT belongs to the counter account, as for an invoice booked from debtor to
  // revenue; false when it belongs to account, as for an expense line.
  bool taxOnCounter = false;
  // The tax owed under reverse charge, kept apart from tax: the N-77 line has tax 0 and rcTax 190,
  // which is 19 % of 1,000.
  const char* rcTax = nullptr;
  // Empty means that no BU key is expected, as on an account that already carries the right rate
  // by itself.
  const char* bu = "";
  const char* kost2 = nullptr;
};

// Debtor and creditor numbers pass through here too, not just the accounts of the chart, so the
// mapping has to leave numbers such as 10001 or 99999 as they are.
std::string in(const char* skr03, bool skr04) {
  return skr04 ? testing::skr04Of(skr03) : std::string(skr03);
}

// Tests the pointer, not the text: an empty string would give a set optional that holds an empty
// string.
std::optional<std::string> opt(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}
// "0" gives a set zero, null gives no value. The tables rely on the difference: a payment has no
// tax at all, while the photovoltaic invoice has a tax of 0.
std::optional<Decimal> optDec(const char* s) {
  return s ? std::optional<Decimal>(Decimal::parse(s)) : std::nullopt;
}

// Builds the expected bookings from the rows. The guid stays unset; the cases that link files
// check it on their own. The tax account is tested for null before in() sees it, because building
// a std::string from a null pointer is undefined.
std::vector<DatevBooking> table(const std::vector<Row>& rows, bool skr04) {
  std::vector<DatevBooking> out;
  for (const Row& r : rows)
    out.push_back({.date = Date{2024, r.month, r.day},
                   .account = in(r.account, skr04),
                   .counter = in(r.counter, skr04),
                   .amount = Decimal::parse(r.amount),
                   .debit = r.debit,
                   .document = r.document,
                   .text = r.text,
                   .kost = opt(r.kost),
                   .kost2 = opt(r.kost2),
                   .tax = optDec(r.tax),
                   .taxAccount = r.taxAccount ? opt(in(r.taxAccount, skr04).c_str()) : std::nullopt,
                   .taxOnCounter = r.taxOnCounter,
                   .rcTax = optDec(r.rcTax),
                   .bu = r.bu});
  return out;
}

// March of the small firm, worked out by hand: every booking with its reason.
const std::vector<Row> kMarchRows{
    // RE-1001: 1,000 at 19 % and 200 at 7 %, project P-2024-07.
    {3, 4, "10001", "8400", "1190", true, "RE-1001", "Rechnung Bauherr Meier", "P-2024-07", "190",
     "1776", true},
    {3, 4, "10001", "8300", "214", true, "RE-1001", "Rechnung Bauherr Meier", "P-2024-07", "14",
     "1771", true},
    {3, 20, "1200", "10001", "1375.92", true, "RE-1001", "Zahlung Bauherr Meier", "P-2024-07"},
    // 2 % cash discount of 1,404.00 = 28.08: 23.80 of the 19 % part, 4.28 of the 7 % part, each
    // with its share of that rate's VAT on the discount account of its rate (§ 17 UStG), both
    // automatic at their rate, so neither needs a BU key.
    {3, 20, "8735", "10001", "23.80", true, "RE-1001", "Skonto Bauherr Meier", "P-2024-07", "3.80",
     "1776"},
    {3, 20, "8731", "10001", "4.28", true, "RE-1001", "Skonto Bauherr Meier", "P-2024-07", "0.28",
     "1771"},
    // RE-1002: photovoltaic system at 0 % on its own revenue account.
    {3, 6, "10002", "8290", "8000", true, "RE-1002", "Rechnung Solar Schmidt", nullptr, "0", "1770",
     true},
    {3, 25, "1200", "10002", "8000", true, "RE-1002", "Zahlung Solar Schmidt"},
    // RE-1003: § 13b, the builder owes the tax.
    {3, 11, "10003", "8337", "5000", true, "RE-1003", "Rechnung Groß Generalbau GmbH", nullptr, "0",
     "1770", true},
    // GS-1001: a credit note credits the customer.
    {3, 15, "10001", "8400", "119", false, "GS-1001", "Gutschrift Bauherr Meier", nullptr, "19",
     "1776", true},
    {3, 5, "10001", "8400", "2380", true, "AR-1001", "Abschlagsrechnung Bauherr Meier", nullptr,
     "380", "1776", true},
    {3, 12, "1200", "10001", "2380", true, "AR-1001", "Zahlung Bauherr Meier"},
    // SR-1001: 5,950.00 less the 2,380.00 invoiced before: share 0.6.
    {3, 28, "10001", "8400", "3570", true, "SR-1001", "Schlussrechnung Bauherr Meier", nullptr,
     "570", "1776", true},
    {3, 29, "1000", "10001", "3570", true, "SR-1001", "Zahlung Bauherr Meier"},
    // RE-1004: an anonymous buyer on the collective debtor account.
    {3, 27, "69999", "8400", "357", true, "RE-1004", "Rechnung Barkunde Huber", nullptr, "57",
     "1776", true},
    // Expenses: lines, then payments.
    {3, 7, "3400", "70001", "595", true, "BH-5521", "Wareneingang / Material Baustoff Handel KG",
     "P-2024-07", "95", "1576"},
    {3, 18, "70001", "1200", "583.10", true, "BH-5521", "Zahlung Baustoff Handel KG", "P-2024-07"},
    {3, 18, "70001", "3735", "11.90", true, "BH-5521", "Skonto Baustoff Handel KG", "P-2024-07",
     "1.90", "1576", true},
    // No receipt number: the random end of the id; no contact: collective creditor.
    {3, 8, "4930", "99999", "42.80", true, "k7m2fach", "Fachliteratur Fachbuchhandlung Lang",
     nullptr, "2.80", "1571", false, nullptr, "8"},
    {3, 20, "3100", "70002", "1000", true, "N-77", "Fremdleistungen Nowak Bau", nullptr, "0",
     "1576", false, "190", "94", "Los 2"},
    {3, 28, "70002", "1200", "1000", true, "N-77", "Zahlung Nowak Bau"},
    {3, 14, "4530", "99999", "59.50", true, "T-88", "Kraftstoff Tankstelle Nord", nullptr, "9.50",
     "1576", false, nullptr, "9"},
    {3, 14, "99999", "1000", "59.50", true, "T-88", "Zahlung Tankstelle Nord"},
    // Cash book: sale and purchase are the payments above; income and expense carry their VAT.
    {3, 15, "1000", "8400", "119", true, "K3", "Barverkauf Kleinmaterial", nullptr, "19", "1776",
     true},
    {3, 15, "1000", "4930", "23.80", false, "K4", "Druckerpapier", nullptr, "3.80", "1576", true,
     nullptr, "9"},
    {3, 16, "1000", "1890", "200", true, "K5", "Einlage"},
    {3, 16, "1000", "1800", "100", false, "K6", "Entnahme"},
    {3, 23, "1000", "1360", "300", true, "K7", "Von der Bank"},
    {3, 30, "1000", "1360", "1000", false, "EB-0330", "Zur Bank"},
    {3, 18, "1000", "8400", "119", false, "K9", "Storno Nr. 3", nullptr, "19", "1776", true},
    // Without a rate no VAT comes off, although 8400 is automatic.
    {3, 19, "1000", "8400", "50", true, "K10", "Pfanderstattung", nullptr, "0", nullptr, true},
    // Bank allocations; documents and expenses are their payments above.
    {3, 22, "1200", "1800", "500", false, "0privat1", "Privat / Gesellschafter Max Muster"},
    {3, 22, "1200", "1890", "1000", true, "0privat2",
     "Privat / Gesellschafter Einlage Gesellschafter"},
    {3, 23, "1200", "1360", "300", false, "0transit",
     "Geldtransit (eigenes Konto, Kasse) Bargeld für Kasse"},
    {3, 29, "1200", "4970", "12.50", false, "000fee01", "Bankgebühren Sparkasse"},
    {3, 10, "1200", "1780", "1850", false, "finanzam",
     "Finanzamt (Steuerzahlung/-erstattung) Finanzamt Köln"},
    {3, 26, "1200", "4210", "100", false, "000split", "Sonstiges Konto Miete Lagerplatz"},
    {3, 26, "1200", "1800", "50", false, "000split", "Privat / Gesellschafter Hausverwaltung"},
};

// The manual booking with tax and its reversal, as the repository appends them.
const std::vector<Row> kManualRows{
    {3, 21, "4930", "1200", "119", true, "MB-1", "Druckerpatronen", nullptr, "19", "1576", false,
     nullptr, "9"},
    {3, 22, "1200", "4930", "119", true, "MB-1", "Storno: Druckerpatronen", nullptr, "19", "1576",
     true, nullptr, "9"},
};

// The caller's context is taken by value and only its contact and project lookups are replaced by
// those of the firm. Settings such as linkDocuments and expensesWithFile therefore reach the
// exporter unchanged.
std::vector<DatevBooking> generate(const SmallFirm& f, const BookingPeriod& period,
                                   BookingContext context = {}, bool checkInvoices = false) {
  Books books(f.company, f.documents);
  // Only the month table asks for this. The smaller cases use documents made for one booking rule
  // and skip the check of the invoices.
  if (checkInvoices) testing::expectEn16931(books, f.documents);
  // The accounts follow the firm's own chart, so chartOfAccounts must be set before generate() is
  // called.
  DatevExporter exporter(books, DatevAccounts::of(f.company.chartOfAccounts));
  BookingContext lookups = BookingContext::over(f.contacts, f.projects);
  context.contact = lookups.contact;
  context.project = lookups.project;
  return exporter.bookings(f.documents, f.expenses, f.cashBooks, f.bankTransactions, context,
                           period);
}

// The parameter is the name of the chart of accounts, used both to build the firm and to decide
// whether the tables are translated.
class DatevBookingsMonth : public ::testing::TestWithParam<const char*> {};

// Compares the whole month row by row. A booking too many, one missing or two in another order all
// fail here, even if the sums would still agree.
TEST_P(DatevBookingsMonth, EqualTheTableWrittenByHand) {
  const bool skr04 = std::string(GetParam()) == "SKR04";
  SmallFirm f = smallFirmMarch(GetParam());
  std::vector<DatevBooking> got = generate(f, kMarch, {}, true);
  // Manual bookings are not an argument of DatevExporter::bookings(). They are turned into
  // bookings through the account chart and appended, which is why kManualRows follows kMarchRows
  // below.
  AccountChart chart = AccountChart::of(f.company, f.contacts);
  for (const ManualBooking& m : f.manualBookings) got.push_back(m.toBooking(chart));
  std::vector<Row> rows = kMarchRows;
  rows.insert(rows.end(), kManualRows.begin(), kManualRows.end());
  std::vector<DatevBooking> want = table(rows, skr04);
  // Stops the test on a different count, since the loop below reads got at each index of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "Buchung " << i;
}

// Same firm, next month: only the two payments made in April may appear, not the March documents
// they belong to. RE-1004 was booked on 69999 in March with 357.00, and its payment must clear
// that same collective account. The supplier's 42.80 likewise clears 99999.
TEST_P(DatevBookingsMonth, AprilHoldsThePaymentsOfMarchRecordsOnTheSameAccounts) {
  const bool skr04 = std::string(GetParam()) == "SKR04";
  SmallFirm f = smallFirmMarch(GetParam());
  EXPECT_EQ(generate(f, kApril),
            table({{4, 3, "1200", "69999", "357", true, "RE-1004", "Zahlung Barkunde Huber"},
                   // The receipt is dated in March; its payment still counts in April.
                   {4, 2, "99999", "1200", "42.80", true, "", "Zahlung Fachbuchhandlung Lang"}},
                  skr04));
}

// Runs each TEST_P of the fixture once per chart, so a rule that holds in one chart only is
// noticed.
INSTANTIATE_TEST_SUITE_P(BothCharts, DatevBookingsMonth, ::testing::Values("SKR03", "SKR04"));

// A firm with only the records a case needs.
struct Case {
  SmallFirm firm;
  Case() { firm.company.chartOfAccounts = "SKR03"; }
  // Can be called once the firm's records are filled in; the period is March 2024 unless a test
  // passes another one.
  std::vector<DatevBooking> run(const BookingPeriod& period = kMarch, BookingContext ctx = {}) {
    return generate(firm, period, std::move(ctx));
  }
};

// Gives a finalised document RE-9 of 5 March for the customer Kunde. Number, date and customer are
// the same each time, only the id differs.
SalesDoc invoiceOf(std::vector<DocLine> lines, DocType type = DocType::invoice) {
  // The counter runs on across the tests of one process, so an id depends on which tests ran
  // before. A test that checks something derived from the id has to set its own, as
  // LinksAndCostCentres does.
  static int n = 0;
  const std::string id = "d-" + std::to_string(++n);
  return testing::finalised(id.c_str(), type, "RE-9", march(5), std::nullopt, "Kunde",
                            std::move(lines));
}

// Checks the booking of each VAT group: a negative group turns to the credit side, a group with
// nothing left is dropped, and a final invoice books just the share not invoiced before.
TEST(DatevBookingsDocuments, GroupsSignsAndShares) {
  Case c;
  SalesDoc negative = invoiceOf({testing::itemLine("Nachlass", "-100", TaxKey::standard19)});
  SalesDoc fullyPrepaid =
      invoiceOf({testing::itemLine("Rest", "100", TaxKey::standard19)}, DocType::finalInvoice);
  // The prepaid 119.00 equals the gross of 100.00 at 19 %, so nothing is left to book for this
  // document.
  fullyPrepaid.prepaidGross = "119"_d;
  // Gross 3,000.00 of which 1,000.00 was invoiced before: two thirds of each
  // group's gross and tax, cut after ten places, then rounded to cents.
  SalesDoc twoThirds = invoiceOf({testing::itemLine("A", "1680.67", TaxKey::standard19),
                                  testing::itemLine("B", "934.58", TaxKey::reduced7)},
                                 DocType::finalInvoice);
  twoThirds.prepaidGross = "1000"_d;
  c.firm.documents = {negative, fullyPrepaid, twoThirds};
  std::vector<DatevBooking> got = c.run();
  // One booking from the negative invoice, none from the fully prepaid one and two from the last,
  // one for each rate.
  ASSERT_EQ(got.size(), 3u);
  // -100.00 net is -119.00 gross. The booking carries 119.00 without a sign and debit is false
  // instead; the tax is positive as well.
  EXPECT_EQ(got[0].amount, "119"_d);
  EXPECT_FALSE(got[0].debit);
  EXPECT_EQ(got[0].tax, "19"_d);
  // The 19 % group is 1,680.67 + 319.33 = 2,000.00 gross. Times 0.6666666666 this gives 1,333.33,
  // and the tax 319.33 gives 212.89.
  EXPECT_EQ(got[1].amount, "1333.33"_d);
  EXPECT_EQ(got[1].tax, "212.89"_d);
  // The 7 % group is 934.58 + 65.42 = 1,000.00 gross, of which 666.67 is left, and 43.61 of its
  // tax. Both amounts together are 2,000.00, the gross less the 1,000.00 invoiced before.
  EXPECT_EQ(got[2].amount, "666.67"_d);
  EXPECT_EQ(got[2].tax, "43.61"_d);
  EXPECT_EQ(got[2].taxAccount, "1771");
}

// A document has one revenue account of its own but can have several VAT groups. The account
// replaces the default for the 19 % group, or for the only group whatever its rate.
TEST(DatevBookingsDocuments, OwnRevenueAccountOnlyFor19OrASingleGroup) {
  Case c;
  SalesDoc mixed = invoiceOf({testing::itemLine("A", "100", TaxKey::standard19),
                              testing::itemLine("B", "100", TaxKey::reduced7)});
  mixed.revenueAccount = "8401";
  SalesDoc single = invoiceOf({testing::itemLine("B", "100", TaxKey::reduced7)});
  single.revenueAccount = "8301";
  c.firm.documents = {mixed, single};
  std::vector<DatevBooking> got = c.run();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].counter, "8401");
  // The 7 % group of the mixed invoice keeps the default account, since 8401 is used for the 19 %
  // group beside it.
  EXPECT_EQ(got[1].counter, "8300");
  EXPECT_EQ(got[2].counter, "8301");
  // Only an account without the group's automatic rate needs a BU key.
  EXPECT_EQ(got[0].bu, "3");
  EXPECT_EQ(got[1].bu, "");
  EXPECT_EQ(got[2].bu, "2");
}

// The invoice itself lies in February and gives no booking in March, yet its payments of March do.
// The payment method decides on the account and on whether there is a booking at all.
TEST(DatevBookingsDocuments, PaymentsByMethodWhateverTheDocumentsDate) {
  Case c;
  SalesDoc d = invoiceOf({testing::itemLine("A", "100", TaxKey::standard19)});
  d.date = LocalDateTime(Date{2024, 2, 20});
  d.payments = {testing::paid("p1", march(2), "10", "Einbehalt"),
                testing::paid("p2", march(3), "5", "Bauabzugsteuer (§ 48 EStG)"),
                testing::paid("p3", march(4), "-20", "Überweisung"),
                testing::paid("p4", march(5), "0", "Überweisung"),
                testing::paid("p5", LocalDateTime(Date{2024, 2, 28}), "50")};
  c.firm.documents = {d};
  std::vector<DatevBooking> got = c.run();
  // The bookings come from p2, p3 and p4. The retention p1 moves no money and gives none, and p5
  // was paid on 28 February, before the period.
  ASSERT_EQ(got.size(), 3u);
  // Withheld construction tax does not reach the bank: it is booked on the tax account 1780 with a
  // text of its own.
  EXPECT_EQ(got[0].account, "1780");
  EXPECT_EQ(got[0].text, "Bauabzugsteuer einbehalten Kunde");
  EXPECT_EQ(got[1].amount, "20"_d);
  EXPECT_FALSE(got[1].debit);  // money paid back
  // A payment of zero is still booked, and it counts as not debit. Only an amount above zero gives
  // a debit here.
  EXPECT_EQ(got[2].amount, "0"_d);
  EXPECT_FALSE(got[2].debit);
  // No tax at all rather than a tax of 0: the VAT was booked with the invoice.
  EXPECT_FALSE(got[2].tax);
}

// A write-off or rounding reduces the claim, so it is split over the VAT rates of the invoice in
// proportion to their gross, and each part takes back its share of the VAT.
TEST(DatevBookingsDocuments, WriteOffAndRoundingCorrectTheVatOfEachRate) {
  Case c;
  SalesDoc d = invoiceOf({testing::itemLine("A", "100", TaxKey::standard19),
                          testing::itemLine("B", "100", TaxKey::reduced7)});
  // 226.00 gross; the customer pays 200.00, the rest is written off: 25.99/226
  // of each rate's gross and VAT.
  d.payments = {testing::paid("p1", march(10), "200"),
                testing::paid("p2", march(31), "25.99", "Forderungsausfall"),
                testing::paid("p3", march(31), "0.01", "Rundung")};
  c.firm.documents = {d};
  std::vector<DatevBooking> got = c.run();
  // Two bookings for the invoice, one for the 200.00 paid, two for the write-off and one for the
  // rounding.
  ASSERT_EQ(got.size(), 6u);
  // 119 × 0.115 = 13.685 → 13.69 and 107 × 0.115 = 12.305 → 12.31 make 26.00:
  // the larger part takes the cent back. VAT 19 × 0.115 = 2.185 → 2.19.
  EXPECT_EQ(got[3], (DatevBooking{.date = Date{2024, 3, 31},
                                  .account = "2400",
                                  .counter = "69999",
                                  .amount = "13.68"_d,
                                  .debit = true,
                                  .document = "RE-9",
                                  .text = "Forderungsausfall Kunde",
                                  .tax = "2.19"_d,
                                  .taxAccount = "1776",
                                  .bu = "3"}));
  EXPECT_EQ(got[4].amount, "12.31"_d);
  // 7.00 × 0.115 = 0.805, rounded to 0.81. The VAT is rounded for itself and does not take part in
  // the cent moved between the gross amounts.
  EXPECT_EQ(got[4].tax, "0.81"_d);
  EXPECT_EQ(got[4].taxAccount, "1771");
  // 2400 has no automatic rate, so both parts of the write-off need a key: 3 for 19 % and 2 for 7
  // %.
  EXPECT_EQ(got[4].bu, "2");
  // One cent of rounding: only the 19 % share is not zero.
  ASSERT_EQ(got[5].account, "8735");
  // 119/226 of 0.01 is 0.0053 and rounds to one cent; 107/226 is 0.0047, rounds to nothing and its
  // part is left out.
  EXPECT_EQ(got[5].amount, "0.01"_d);
  // 19/226 of a cent rounds to zero, but the tax is still set. The 19 % part keeps its tax field
  // even when the amount vanishes.
  EXPECT_EQ(got[5].tax, "0"_d);
  EXPECT_EQ(got[5].bu, "");
}

TEST(DatevBookingsDocuments, LinksAndCostCentres) {
  Case c;
  Project quoted;
  quoted.id = "p-q";
  // The quotation marks are dropped before the name is cut to 36 characters. Cutting first would
  // leave two characters fewer than the text expected below.
  quoted.name = "Umbau \"Alte Schule\" mit Turnhalle, Aula und neuem Dachgeschoss";
  c.firm.projects = {quoted};
  SalesDoc d = invoiceOf({testing::itemLine("A", "100", TaxKey::standard19)});
  // The guid is derived from the id, so the id must be fixed here. The same value is expected from
  // datevGuid("doc", "d-1001") further down.
  d.id = "d-1001";
  d.projectId = "p-q";
  SalesDoc own = d;
  own.id = "d-own";
  // Both documents belong to the project; a cost centre set on the document itself goes before the
  // project's name.
  own.costCenter = "KST 7";
  c.firm.documents = {d, own};
  // linkDocuments is what makes the bookings of the documents carry a guid.
  std::vector<DatevBooking> got = c.run(kMarch, {.linkDocuments = true});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kost, "Umbau Alte Schule mit Turnhalle, Aul");
  EXPECT_EQ(got[0].guid, "0a1d06e0-8f2a-af35-70e9-b98e402c4213");
  EXPECT_EQ(got[1].kost, "KST 7");
}

// An expense line counts by the date of the receipt, a payment by its own date. The receipt of
// February therefore gives its three payments in March but not its line.
TEST(DatevBookingsExpenses, LinesAndPaymentsEachByTheirOwnDate) {
  Case c;
  Expense e;
  e.id = "0000lqd3x8p0k7m2v4ab";
  e.date = LocalDateTime(Date{2024, 2, 27});
  e.supplierName = "Lieferant";
  e.lines = {ExpenseLine{.net = "0"_d, .taxRate = 19}};
  e.payments = {testing::paid("p1", march(1), "0"),
                testing::paid("p2", march(2), "5", "Verrechnung"),
                testing::paid("p3", march(3), "7", "Bauabzugsteuer (§ 48 EStG)")};
  // The copy keeps the id, so expensesWithFile names it as well, and its line carries the guid.
  Expense lines = e;
  lines.date = march(4);
  lines.payments.clear();
  lines.lines = {ExpenseLine{.net = "0"_d, .taxRate = 19},
                 ExpenseLine{.net = "100"_d, .taxRate = 16, .account03 = "4980"}};
  c.firm.expenses = {e, lines};
  std::vector<DatevBooking> got = c.run(kMarch, {.expensesWithFile = {e.id}});
  ASSERT_EQ(got.size(), 5u);
  // A zero payment is not debit, while the zero line at index 3 below is. The side of a zero
  // amount depends on whether it comes from a payment or from a line.
  EXPECT_EQ(got[0].amount, "0"_d);
  EXPECT_FALSE(got[0].debit);
  // An offset goes over the transit account 1360, and withheld construction tax over 1780, instead
  // of bank or cash.
  EXPECT_EQ(got[1].counter, "1360");
  EXPECT_EQ(got[2].counter, "1780");
  EXPECT_EQ(got[3].amount, "0"_d);
  EXPECT_TRUE(got[3].debit);
  EXPECT_EQ(got[3].guid, "ae366df0-3a6d-2181-a9c0-defe9cc65a27");
  // The account set on the line is used instead of one derived from a category.
  EXPECT_EQ(got[4].account, "4980");
  // 16 % has no input VAT account of its own and goes to the general one, 1570.
  EXPECT_EQ(got[4].taxAccount, "1570");
  EXPECT_EQ(got[4].tax, "16"_d);
}

// A supplier's discount is split over the lines by what was owed to the supplier. A reverse charge
// line counts with its net amount, since its VAT was not part of the bill.
TEST(DatevBookingsExpenses, CashDiscountOverRatesWithReverseCharge) {
  Case c;
  Expense e;
  e.id = "0000lqd3x8p0k7m2v4ab";
  e.date = march(4);
  e.supplierName = "Lieferant";
  e.documentNumber = "L-1";
  e.lines = {ExpenseLine{.net = "100"_d, .taxRate = 7, .category = ExpenseCategory::office},
             ExpenseLine{.net = "100"_d, .taxRate = 19, .reverseCharge = true}};
  // 4.14 of 207.00 is 2 %: 2.14 of the 107.00, with 0.14 of its 7.00 VAT, and 2.00 of the 100.00.
  e.payments = {testing::paid("p1", march(9), "4.14", "Skonto")};
  c.firm.expenses = {e};
  std::vector<DatevBooking> got = c.run();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bu, "8");   // 4930 has no automatic rate
  EXPECT_EQ(got[1].bu, "94");  // § 13b: DATEV books input and output VAT itself
  // 207.00 gross: 107.00 at 7 % on the 7 % discount account, 100.00 without
  // VAT to the supplier on the one without automatic VAT.
  EXPECT_EQ(got[2], (DatevBooking{.date = Date{2024, 3, 9},
                                  .account = "99999",
                                  .counter = "3731",
                                  .amount = "2.14"_d,
                                  .debit = true,
                                  .document = "L-1",
                                  .text = "Skonto Lieferant",
                                  .tax = "0.14"_d,
                                  .taxAccount = "1571",
                                  .taxOnCounter = true}));
  EXPECT_EQ(got[3].counter, "3730");
  EXPECT_EQ(got[3].amount, "2"_d);
  // The part without VAT has a tax of 0 but no tax account, so the two fields must be checked
  // apart.
  EXPECT_EQ(got[3].tax, "0"_d);
  EXPECT_FALSE(got[3].taxAccount);
  EXPECT_EQ(got[3].bu, "");
}

// Each part of a discount lands on the discount account of its rate, in both
// charts and on both sides; a zero-rate part on the one without automatic VAT.
TEST(DatevBookingsDiscounts, EachRateOnItsOwnAccount) {
  for (const char* chart : {"SKR03", "SKR04"}) {
    SCOPED_TRACE(chart);
    const bool skr04 = std::string(chart) == "SKR04";
    Case c;
    c.firm.company.chartOfAccounts = chart;
    // 119.00 + 107.00 + 100.00 = 326.00 gross; 3 % = 9.78 = 3.57 + 3.21 +
    // 3.00, and a rounding rest paid back spread over the three.
    SalesDoc d = invoiceOf({testing::itemLine("A", "100", TaxKey::standard19),
                            testing::itemLine("B", "100", TaxKey::reduced7),
                            testing::itemLine("C", "100", TaxKey::pvZero)});
    // The second payment is negative, so its parts are credits. Of the 0.03, the shares by gross
    // are 0.0110, 0.0098 and 0.0092, each rounded to one cent, and their VAT rounds to zero.
    d.payments = {testing::paid("p1", march(10), "9.78", "Skonto"),
                  testing::paid("p2", march(10), "-0.03", "Rundung")};
    Expense e;
    e.id = "0000lqd3x8p0k7m2v4ab";
    e.date = march(4);
    e.supplierName = "Lieferant";
    e.lines = {ExpenseLine{.net = "100"_d, .taxRate = 19},
               ExpenseLine{.net = "100"_d, .taxRate = 7},
               ExpenseLine{.net = "100"_d, .taxRate = 0}};
    // 6.52 is 2 % of the same 326.00 gross: 2.38 + 2.14 + 2.00, with VAT of 0.38 and 0.14.
    e.payments = {testing::paid("p3", march(9), "6.52", "Skonto")};
    c.firm.documents = {d};
    c.firm.expenses = {e};
    const std::vector<DatevBooking> got = c.run();
    struct Want {
      const char* account;  // SKR03
      const char* counter;
      const char* amount;
      bool debit;
      const char* tax;
      const char* taxAccount;
    };
    // Customer parts stand first because documents are booked before expenses. Within one payment
    // the parts follow the rates in the order of the lines.
    const Want want[] = {
        {"8735", "69999", "3.57", true, "0.57", "1776"},
        {"8731", "69999", "3.21", true, "0.21", "1771"},
        {"8730", "69999", "3.00", true, "0", nullptr},
        {"8735", "69999", "0.01", false, "0", "1776"},
        {"8731", "69999", "0.01", false, "0", "1771"},
        {"8730", "69999", "0.01", false, "0", nullptr},
        {"99999", "3735", "2.38", true, "0.38", "1576"},
        {"99999", "3731", "2.14", true, "0.14", "1571"},
        {"99999", "3730", "2", true, "0", nullptr},
    };
    std::vector<DatevBooking> discounts;
    // The text picks out the discount and rounding bookings; those of the invoice and of the
    // expense lines are left aside.
    for (const DatevBooking& b : got)
      if (b.text.starts_with("Skonto") || b.text.starts_with("Rundungsdifferenz"))
        discounts.push_back(b);
    ASSERT_EQ(discounts.size(), std::size(want));
    for (std::size_t i = 0; i < discounts.size(); ++i) {
      SCOPED_TRACE(i);
      const DatevBooking& b = discounts[i];
      EXPECT_EQ(b.account, in(want[i].account, skr04));
      EXPECT_EQ(b.counter, in(want[i].counter, skr04));
      EXPECT_EQ(b.amount, Decimal::parse(want[i].amount));
      EXPECT_EQ(b.debit, want[i].debit);
      EXPECT_EQ(b.tax, Decimal::parse(want[i].tax));
      // A null tax account in the table means that none may be set, which is the case for the
      // zero-rate parts.
      EXPECT_EQ(b.taxAccount,
                want[i].taxAccount ? std::optional(in(want[i].taxAccount, skr04)) : std::nullopt);
      EXPECT_EQ(b.bu, "");  // every account is automatic at its part's rate, or has none
    }
  }
}

// A reversal is booked the way its target was. A cash sale gives no booking from the cash book, as
// its invoice's payment already does, and so its reversal gives none either.
TEST(DatevBookingsCash, ReversalsFollowTheEntryTheyReverse) {
  Case c;
  CashBook book("0"_d, march(1), {.id = "k"});
  book.entries = {
      testing::cash("s", 1, march(2), "50", CashKind::sale, "Rechnung"),
      testing::cash("r1", 2, march(3), "-50", CashKind::reversal, "Storno Nr. 1"),
      testing::cash("r2", 3, march(4), "10", CashKind::reversal, "Storno ohne Ziel"),
      testing::cash("d", 4, march(5), "0", CashKind::difference, "Kassensturz"),
      testing::cash("x", 5, march(6), "-11.90", CashKind::expense, "Ohne Kategorie", "19")};
  book.entries[1].reversesId = "s";
  // The id names no entry of the book, so there is nothing to follow and r2 gives no booking.
  book.entries[2].reversesId = "gibt-es-nicht";
  c.firm.cashBooks = {book};
  std::vector<DatevBooking> got = c.run();
  // Only the cash count difference and the expense are left.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].counter, "4900");
  EXPECT_EQ(got[0].amount, "0"_d);
  EXPECT_FALSE(got[0].debit);
  // A difference of zero is still booked, on 4900, as a credit and without VAT.
  EXPECT_FALSE(got[0].tax);
  EXPECT_EQ(got[1].counter, "4900");  // category other
  // 11.90 contains the VAT: 11.90 × 19 / 119 = 1.90.
  EXPECT_EQ(got[1].tax, "1.90"_d);
  EXPECT_EQ(got[1].taxAccount, "1576");
}

// The account kept on the contact is used if there is one. A contact without one and no contact at
// all both lead to the collective account.
TEST(DatevBookingsPartyAccounts, ContactAccountElseTheCollectiveOne) {
  CompanySettings company;
  Books books(company);
  DatevExporter exporter(books, DatevAccounts::skr03());
  ContactRecord both;
  both.debtorAccount = "10007";
  both.creditorAccount = "70007";
  ContactRecord none;
  none.number = "10005";  // a number is no account
  EXPECT_EQ(exporter.debtorAccount(&both), "10007");
  EXPECT_EQ(exporter.creditorAccount(&both), "70007");
  EXPECT_EQ(exporter.debtorAccount(&none), "69999");
  EXPECT_EQ(exporter.creditorAccount(nullptr), "99999");
  // The collective numbers count as debtor and creditor accounts themselves.
  EXPECT_EQ(accountKindOf("69999", "SKR04"), AccountKind::debtor);
  EXPECT_EQ(accountKindOf("99999", "SKR03"), AccountKind::creditor);
}

// Checks the VAT accounts for each chart, rate and direction, then the table of revenue accounts.
// Rates are compared by value, so 7.0 finds the account of 7. The chart name is compared with its
// case: skr04 gives 1770 of SKR03, whereas SKR04 gives 3800.
TEST(DatevBookingsAccounts, VatAccountsAndTheRevenueTable) {
  struct {
    const char* chart;
    const char* rate;
    bool input;
    const char* account;
  } cases[] = {{"SKR03", "19", true, "1576"}, {"SKR03", "7.0", true, "1571"},
               {"SKR03", "16", true, "1570"}, {"SKR03", "19", false, "1776"},
               {"SKR03", "7", false, "1771"}, {"skr04", "0", false, "1770"},
               {"SKR04", "19", true, "1406"}, {"SKR04", "7", true, "1401"},
               {"SKR04", "5", true, "1400"},  {"SKR04", "19", false, "3806"},
               {"SKR04", "7", false, "3801"}, {"SKR04", "0", false, "3800"}};
  for (const auto& k : cases)
    EXPECT_EQ(vatAccountFor(k.chart, Decimal::parse(k.rate), k.input), k.account)
        << k.chart << " " << k.rate;
  // The first account of the pair takes the input VAT and the second the output VAT, because under
  // reverse charge the buyer books both.
  EXPECT_EQ(reverseChargeAccounts("SKR03"),
            std::make_pair(std::string("1577"), std::string("1787")));
  EXPECT_EQ(reverseChargeAccounts("SKR04"),
            std::make_pair(std::string("1407"), std::string("3837")));
  EXPECT_EQ(DatevAccounts::of("SKR04").revenue(TaxKey::export_), "4120");
  EXPECT_EQ(DatevAccounts::of("").revenue(TaxKey::notTaxable), "8338");
  // Every revenue account is a revenue account of the chart without an
  // automatic rate other than its key's, and the zero rate has one of its own.
  for (const char* chart : {"SKR03", "SKR04"}) {
    const DatevAccounts& a = DatevAccounts::of(chart);
    AccountChart c(chart, {});
    for (const TaxKeyInfo& k : kTaxKeys) {
      // The chart is built without accounts of a firm, so each revenue account has to be in the
      // standard chart. An unknown number gives a null pointer, hence the assertion before it is
      // read.
      const LedgerAccount* account = c[a.revenue(k.key)];
      ASSERT_NE(account, nullptr) << chart << " " << k.name;
      EXPECT_EQ(account->kind, AccountKind::revenue);
      // An account without an automatic rate is allowed for each key. One with a rate must match
      // its key, or the VAT would be worked out at the wrong rate.
      if (account->vatRate) {
        EXPECT_EQ(*account->vatRate, rate(k.key)) << k.name;
      }
    }
    EXPECT_NE(a.revenue(TaxKey::pvZero), a.revenue(TaxKey::standard19));
  }
}

// The guid depends only on the kind and the id, so a second export names the same file again. The
// kind is part of it, which keeps a document and an expense with equal ids apart.
TEST(DatevBookingsAccounts, GuidAndRandomPart) {
  EXPECT_EQ(datevGuid("doc", "d-1001"), "0a1d06e0-8f2a-af35-70e9-b98e402c4213");
  EXPECT_EQ(datevGuid("doc", "Ä€😀"), "b3fd1688-7c32-33f5-ca02-56ce149f64ab");
  EXPECT_EQ(datevGuid("doc", "d-1001"), datevGuid("doc", "d-1001"));
  EXPECT_NE(datevGuid("doc", "d-1001"), datevGuid("exp", "d-1001"));
  // Takes the last eight characters of the id; a shorter id comes back whole. This is the document
  // text of receipts without a number, such as k7m2fach in the March table.
  EXPECT_EQ(randomPartOf("lqd3x8p0k7m2v4abxyz"), "2v4abxyz");
  EXPECT_EQ(randomPartOf("abc"), "abc");
}

}  // namespace
}  // namespace korvane
