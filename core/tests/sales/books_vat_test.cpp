/*
 * Checks how Books::vatReturn sorts invoices, payments, expenses and cash books into tax boxes and
 * totals for one period. Small builders make in-memory documents with fixed 2025 dates, and vatOf
 * passes them through the invoice check before it asks for the return. Each test owns its Books
 * and switches company flags there before the first call, so no state carries over between tests.
 * Expected amounts are exact decimals, worked out by hand from net or gross input.
 */
#include <gtest/gtest.h>

#include "core/src/model/cashbook.h"
#include "core/src/model/expense.h"
#include "core/src/sales/books.h"
#include "core/tests/support/checked_invoice.h"

namespace korvane {
namespace {

LocalDateTime on(int month, int day) { return LocalDateTime(Date{2025, month, day}, 10); }

// Builds a finalized, open document with a single line, dated the 10th of the month. The net price
// is positive for every type: the minus sign of a cancellation or credit note has to come from
// vatReturn, not from the fixture.
SalesDoc finalDoc(const char* net, DocType type = DocType::invoice, int month = 3,
                  TaxKey key = TaxKey::standard19) {
  SalesDoc d;
  d.type = type;
  d.status = DocStatus::open;
  d.date = on(month, 10);
  d.finalizedAt = d.date;
  DocLine l;
  l.name = "Leistung";
  l.price = Decimal::parse(net);
  l.taxKey = key;
  d.lines = {l};
  return d;
}

Payment pay(const char* amount, const char* method, int month, int day) {
  Payment p;
  p.date = on(month, day);
  p.amount = Decimal::parse(amount);
  p.method = method;
  return p;
}

// The return of `docs`, each of whose invoices is checked on the way.
VatReturn vatOf(const Books& books, const std::vector<SalesDoc>& docs,
                const std::vector<Expense>& expenses, const Date& from, const Date& to,
                const std::vector<CashBook>& cashBooks = {},
                std::source_location where = std::source_location::current()) {
  // As a default argument, `where` is evaluated at the call, so the location handed on is the line
  // in the test and not this one.
  testing::expectEn16931(books, docs, where);
  return books.vatReturn(docs, expenses, from, to, cashBooks);
}

// Periods are half-open: the start day counts, the end day does not. That lets kApril close March
// and open April without counting a day twice.
const Date kMarch{2025, 3, 1};
const Date kApril{2025, 4, 1};
const Date kMay{2025, 5, 1};

TEST(BooksVatTest, AccrualByInvoiceDateWithLaterCashDiscount) {
  Books books;
  SalesDoc inv = finalDoc("1000");
  VatReturn march = vatOf(books, {inv}, {}, kMarch, kApril);
  EXPECT_EQ(march.box("81"), "1000"_d);
  EXPECT_EQ(march.umsatzsteuer, "190"_d);
  EXPECT_EQ(march.payable(), "190"_d);

  // The two payments add up to the gross 1190. The discount of 23.80 is gross too: 23.80 / 1.19 =
  // 20 net and 3.80 tax, which is what April takes back.
  inv.payments = {pay("1166.20", "Überweisung", 4, 2), pay("23.80", "Skonto", 4, 2)};
  VatReturn april = vatOf(books, {inv}, {}, kApril, kMay);
  EXPECT_EQ(april.box("81"), "-20"_d);
  EXPECT_EQ(april.umsatzsteuer, "-3.80"_d);
  // Still 1,000 in March: the discount belongs to the period it was taken in.
  EXPECT_EQ(vatOf(books, {inv}, {}, kMarch, kApril).box("81"), "1000"_d);
}

TEST(BooksVatTest, FinalInvoiceCountsWhatWasNotInvoicedBefore) {
  Books books;
  SalesDoc fin = finalDoc("10000", DocType::finalInvoice);
  // The prepaid amount is gross: 11900 - 5950 leaves 5950, which is 5000 net plus 950 tax.
  fin.prepaidGross = "5950"_d;
  VatReturn r = vatOf(books, {fin}, {}, kMarch, kApril);
  EXPECT_EQ(r.box("81"), "5000"_d);
  EXPECT_EQ(r.umsatzsteuer, "950"_d);
}

TEST(BooksVatTest, CashAccountingByPaymentDate) {
  Books books;
  books.company.cashAccounting = true;
  SalesDoc inv = finalDoc("100", DocType::invoice, 2);
  // The invoice is dated February, so only payment dates can bring it into March. 59.50 gives 50
  // net and 9.50 tax; the "Einbehalt" of 11.90 must not count as money received, or box 81 would
  // be 60.
  inv.payments = {pay("59.50", "Überweisung", 3, 5), pay("11.90", "Einbehalt", 3, 6),
                  pay("10", "Überweisung", 4, 1)};
  VatReturn r = vatOf(books, {inv}, {}, kMarch, kApril);
  EXPECT_EQ(r.box("81"), "50"_d);
  EXPECT_EQ(r.umsatzsteuer, "9.50"_d);
  // A share that does not terminate: 10 / 119 cut after ten places.
  VatReturn april = vatOf(books, {inv}, {}, kApril, kMay);
  // 10 * 100 / 119 = 8.4033... and 10 * 19 / 119 = 1.5966..., so the rounded parts still add up to
  // the 10 paid.
  EXPECT_EQ(april.box("81"), "8.40"_d);
  EXPECT_EQ(april.umsatzsteuer, "1.60"_d);
}

TEST(BooksVatTest, CancellationOffsetsAndBoxesFollowTheTaxKeys) {
  Books books;
  SalesDoc inv = finalDoc("1000");
  // A cancelled invoice keeps its 1000 in the return, and the cancellation document takes it off
  // again. Dropping the invoice by its status would leave box 81 at -1000.
  inv.status = DocStatus::cancelled;
  SalesDoc storno = finalDoc("1000", DocType::cancellation);
  SalesDoc credit = finalDoc("100", DocType::creditNote, 3, TaxKey::reduced7);
  SalesDoc rc = finalDoc("500", DocType::invoice, 3, TaxKey::reverseCharge13b);
  SalesDoc eu = finalDoc("300", DocType::invoice, 3, TaxKey::intraCommunity);
  SalesDoc draft = finalDoc("999");
  // The status stays open, so the missing finalizedAt alone has to keep this document out.
  draft.finalizedAt.reset();
  SalesDoc offer = finalDoc("999", DocType::offer);
  VatReturn r = vatOf(books, {inv, storno, credit, rc, eu, draft, offer}, {}, kMarch, kApril);
  // Box 81 stays listed although it nets to zero. The assertion stops the test before
  // kennzahlen[0] is read from a list of the wrong size.
  ASSERT_EQ(r.kennzahlen.size(), 4u);
  EXPECT_EQ(r.kennzahlen[0].first, "81");
  EXPECT_EQ(r.box("81"), "0"_d);
  EXPECT_EQ(r.box("86"), "-100"_d);
  EXPECT_EQ(r.box("60"), "500"_d);
  EXPECT_EQ(r.box("41"), "300"_d);
  EXPECT_EQ(r.umsatzsteuer, "-7"_d);
}

TEST(BooksVatTest, SmallBusinessInvoicesFillNoBox) {
  Books books;
  books.company.smallBusiness = true;
  VatReturn r = vatOf(books, {finalDoc("1000")}, {}, kMarch, kApril);
  EXPECT_TRUE(r.kennzahlen.empty());
  EXPECT_EQ(r.umsatzsteuer, "0"_d);
}

TEST(BooksVatTest, ExpensesGiveInputTaxAndReverseChargeCancelsOut) {
  Books books;
  Expense e;
  // The last day of March still counts, while the expense dated kApril falls on the excluded end.
  e.date = on(3, 31);
  e.lines = {ExpenseLine{.net = "100"_d, .taxRate = 19, .reverseCharge = true},
             ExpenseLine{.net = "50"_d, .taxRate = 7}};
  Expense later;
  later.date = LocalDateTime(kApril);
  later.lines = {ExpenseLine{.net = "1000"_d}};
  VatReturn r = vatOf(books, {finalDoc("100")}, {e, later}, kMarch, kApril);
  // The 19 owed on the reverse charge line has its own field and is not part of vorsteuer, which
  // holds just 7% of 50. It leaves payable() unchanged.
  EXPECT_EQ(r.reverseChargeTax, "19"_d);
  EXPECT_EQ(r.vorsteuer, "3.50"_d);
  EXPECT_EQ(r.payable(), "15.50"_d);  // 19.00 output tax - 3.50 input tax
}

// The amount is gross and signed, negative for money going out. An empty rate means that no rate
// was given, which differs from a rate of 0.
CashEntry cash(const char* id, CashKind kind, const char* amount, std::optional<Decimal> rate,
               int month, int day, std::optional<std::string> reverses = std::nullopt) {
  return CashEntry{.id = id,
                   .date = on(month, day),
                   .amount = Decimal::parse(amount),
                   .kind = kind,
                   .taxRate = rate,
                   .reversesId = std::move(reverses)};
}

TEST(BooksVatTest, CashBooksAddOtherIncomeAndExpenses) {
  Books books;
  using K = CashKind;
  CashBook till("1000"_d, on(1, 1));
  // A reversal takes its side from the entry it names: "j" lowers output tax, "l" lowers input
  // tax. The named entry may lie outside the period, as "k" does, but the reversal counts on its
  // own date. "m" names no entry and adds nothing.
  till.entries = {
      cash("a", K::income, "107", "7"_d, 3, 2),      // 86: 100, tax 7
      cash("b", K::income, "119", "19"_d, 3, 3),     // 81: 100, tax 19
      cash("c", K::income, "116", "16"_d, 3, 3),     // 81: 100, tax 16
      cash("d", K::income, "50", "0"_d, 3, 4),       // no box
      cash("e", K::expense, "-119", "19"_d, 3, 5),   // input tax 19
      cash("f", K::sale, "238", "19"_d, 3, 6),       // taxed with its invoice
      cash("g", K::purchase, "-119", "19"_d, 3, 6),  // taxed with its expense
      cash("h", K::privateIn, "500", std::nullopt, 3, 7),
      cash("i", K::income, "214", "7"_d, 3, 10),
      cash("j", K::reversal, "-214", "7"_d, 3, 11, "i"),    // offsets i
      cash("k", K::expense, "-59.50", "19"_d, 2, 20),       // February
      cash("l", K::reversal, "59.50", "19"_d, 3, 12, "k"),  // input tax -9.50 in March
      cash("m", K::reversal, "10", "19"_d, 3, 13, "nowhere"),
      cash("n", K::income, "119", "19"_d, 4, 1),  // the end is exclusive
  };
  // Reversals are looked up in their own book only.
  CashBook site("0"_d, on(1, 1));
  // If "s2" found "a" in the other book, box 86 would drop from 150 to 50.
  site.entries = {cash("s1", K::income, "53.50", "7"_d, 3, 20),
                  cash("s2", K::reversal, "-107", "7"_d, 3, 21, "a")};

  VatReturn r = vatOf(books, {finalDoc("1000")}, {}, kMarch, kApril, {till, site});
  ASSERT_EQ(r.kennzahlen.size(), 2u);
  EXPECT_EQ(r.kennzahlen[0].first, "81");
  // 1000 from the invoice plus 100 each from "b" and "c". Rates of 19 and 16 share this box, so
  // the tax cannot be worked back from its total.
  EXPECT_EQ(r.box("81"), "1200"_d);
  EXPECT_EQ(r.box("86"), "150"_d);
  EXPECT_EQ(r.umsatzsteuer, "235.50"_d);  // 190 + 7 + 19 + 16 + 14 - 14 + 3.50
  EXPECT_EQ(r.vorsteuer, "9.50"_d);       // 19 - 9.50
  EXPECT_EQ(r.payable(), "226"_d);

  VatReturn without = vatOf(books, {finalDoc("1000")}, {}, kMarch, kApril);
  EXPECT_EQ(without.box("81"), "1000"_d);
  EXPECT_EQ(without.umsatzsteuer, "190"_d);
}

}  // namespace
}  // namespace korvane
