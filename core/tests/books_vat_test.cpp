#include <gtest/gtest.h>

#include "core/src/books.h"
#include "core/src/expense.h"

namespace korvane {
namespace {

LocalDateTime on(int month, int day) { return LocalDateTime(Date{2025, month, day}, 10); }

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

const Date kMarch{2025, 3, 1};
const Date kApril{2025, 4, 1};
const Date kMay{2025, 5, 1};

TEST(BooksVatTest, AccrualByInvoiceDateWithLaterCashDiscount) {
  Books books;
  SalesDoc inv = finalDoc("1000");
  VatReturn march = books.vatReturn({inv}, {}, kMarch, kApril);
  EXPECT_EQ(march.box("81"), "1000"_d);
  EXPECT_EQ(march.umsatzsteuer, "190"_d);
  EXPECT_EQ(march.payable(), "190"_d);

  inv.payments = {pay("1166.20", "Überweisung", 4, 2), pay("23.80", "Skonto", 4, 2)};
  VatReturn april = books.vatReturn({inv}, {}, kApril, kMay);
  EXPECT_EQ(april.box("81"), "-20"_d);
  EXPECT_EQ(april.umsatzsteuer, "-3.80"_d);
  // Still 1,000 in March: the discount belongs to the period it was taken in.
  EXPECT_EQ(books.vatReturn({inv}, {}, kMarch, kApril).box("81"), "1000"_d);
}

TEST(BooksVatTest, FinalInvoiceCountsWhatWasNotInvoicedBefore) {
  Books books;
  SalesDoc fin = finalDoc("10000", DocType::finalInvoice);
  fin.prepaidGross = "5950"_d;
  VatReturn r = books.vatReturn({fin}, {}, kMarch, kApril);
  EXPECT_EQ(r.box("81"), "5000"_d);
  EXPECT_EQ(r.umsatzsteuer, "950"_d);
}

TEST(BooksVatTest, CashAccountingByPaymentDate) {
  Books books;
  books.company.cashAccounting = true;
  SalesDoc inv = finalDoc("100", DocType::invoice, 2);
  inv.payments = {pay("59.50", "Überweisung", 3, 5), pay("11.90", "Einbehalt", 3, 6),
                  pay("10", "Überweisung", 4, 1)};
  VatReturn r = books.vatReturn({inv}, {}, kMarch, kApril);
  EXPECT_EQ(r.box("81"), "50"_d);
  EXPECT_EQ(r.umsatzsteuer, "9.50"_d);
  // A share that does not terminate: 10 / 119 cut after ten places.
  VatReturn april = books.vatReturn({inv}, {}, kApril, kMay);
  EXPECT_EQ(april.box("81"), "8.40"_d);
  EXPECT_EQ(april.umsatzsteuer, "1.60"_d);
}

TEST(BooksVatTest, CancellationOffsetsAndBoxesFollowTheTaxKeys) {
  Books books;
  SalesDoc inv = finalDoc("1000");
  inv.status = DocStatus::cancelled;
  SalesDoc storno = finalDoc("1000", DocType::cancellation);
  SalesDoc credit = finalDoc("100", DocType::creditNote, 3, TaxKey::reduced7);
  SalesDoc rc = finalDoc("500", DocType::invoice, 3, TaxKey::reverseCharge13b);
  SalesDoc eu = finalDoc("300", DocType::invoice, 3, TaxKey::intraCommunity);
  SalesDoc draft = finalDoc("999");
  draft.finalizedAt.reset();
  SalesDoc offer = finalDoc("999", DocType::offer);
  VatReturn r = books.vatReturn({inv, storno, credit, rc, eu, draft, offer}, {}, kMarch, kApril);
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
  VatReturn r = books.vatReturn({finalDoc("1000")}, {}, kMarch, kApril);
  EXPECT_TRUE(r.kennzahlen.empty());
  EXPECT_EQ(r.umsatzsteuer, "0"_d);
}

TEST(BooksVatTest, ExpensesGiveInputTaxAndReverseChargeCancelsOut) {
  Books books;
  Expense e;
  e.date = on(3, 31);
  e.lines = {ExpenseLine{.net = "100"_d, .taxRate = 19, .reverseCharge = true},
             ExpenseLine{.net = "50"_d, .taxRate = 7}};
  Expense later;
  later.date = LocalDateTime(kApril);
  later.lines = {ExpenseLine{.net = "1000"_d}};
  VatReturn r = books.vatReturn({finalDoc("100")}, {e, later}, kMarch, kApril);
  EXPECT_EQ(r.reverseChargeTax, "19"_d);
  EXPECT_EQ(r.vorsteuer, "3.50"_d);
  EXPECT_EQ(r.payable(), "15.50"_d);  // 19.00 output tax - 3.50 input tax
}

}  // namespace
}  // namespace korvane
