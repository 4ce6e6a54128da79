/*
 * Checks what becomes of a recognised receipt: it is matched to a contact or a known supplier
 * name, turned into an Expense, or completed from a second reading. The match matters for the
 * conversion, since toExpense() takes id and name from the contact it finds. The receipts are
 * built by hand, so no text has to be parsed here.
 */
#include <gtest/gtest.h>

#include "core/src/receipts/receipt_recognition.h"

namespace korvane {
namespace {

ContactRecord contact(std::string id, std::string name, ContactRole role, std::string vatId = "") {
  ContactRecord c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.role = role;
  c.vatId = std::move(vatId);
  return c;
}

// The VAT id is tried first, regardless of case and spaces, then the name. A contact that is only
// a customer is passed over.
TEST(ReceiptExpense, ContactByVatIdThenByName) {
  const std::vector<ContactRecord> contacts = {
      contact("k1", "Kunde mit gleicher Nummer", ContactRole::customer, "DE123456789"),
      contact("s1", "Baustoff Müller", ContactRole::supplier),
      contact("b1", "Irgendwer", ContactRole::both, "de123456789"),
  };
  // k1 comes first and has the same number, but is a customer; b1 is found although its name is
  // quite different.
  RecognizedReceipt byVat{
      .source = "PDF-Text", .supplierName = "Ganz anders", .supplierVatId = "DE 123 456 789"};
  ASSERT_NE(byVat.contactFor(contacts), nullptr);
  EXPECT_EQ(byVat.contactFor(contacts)->id, "b1");
  // No contact has this number, so the name decides, and the added GmbH does not prevent the
  // match.
  RecognizedReceipt byName{
      .source = "PDF-Text", .supplierName = "Baustoff Müller GmbH", .supplierVatId = "DE999999999"};
  EXPECT_EQ(byName.contactFor(contacts)->id, "s1");
  EXPECT_EQ(RecognizedReceipt{.source = "PDF-Text"}.contactFor(contacts), nullptr);

  // The contact's spelling wins, even over a known name that equals the recognised one exactly.
  Expense e = byName.toExpense(contacts, {"Baustoff Müller GmbH"});
  EXPECT_EQ(e.supplierName, "Baustoff Müller");
  EXPECT_EQ(e.contactId, "s1");
}

TEST(ReceiptExpense, KnownSupplierNames) {
  RecognizedReceipt r{.source = "PDF-Text", .supplierName = "Meyer Baustoffe GmbH & Co. KG"};
  // A known name replaces the longer recognised one, so one supplier isn't kept under two
  // spellings. Without a match the recognised name stays.
  EXPECT_EQ(r.toExpense({}, {"Holz Schulz", "Meyer Baustoffe"}).supplierName, "Meyer Baustoffe");
  EXPECT_EQ(r.toExpense({}, {"Holz Schulz"}).supplierName, "Meyer Baustoffe GmbH & Co. KG");

  RecognizedReceipt head{.source = "PDF-Text", .headText = "Baustoffhandel Meyer KG, Hauptstr. 1"};
  EXPECT_EQ(head.knownInHead({"Baustoffhandel Meyer KG", "Meyer"}), "Meyer");
  EXPECT_EQ(head.knownInHead({"A & O"}), std::nullopt);
  RecognizedReceipt bau{.source = "PDF-Text", .headText = "Bau und Boden"};
  // The head lacks AB, yet Bau is enough for a match. The result is the known name, not the words
  // in the head.
  EXPECT_EQ(bau.knownInHead({"AB Bau"}), "AB Bau");
  EXPECT_EQ(RecognizedReceipt{.source = "PDF-Text"}.knownInHead({"Meyer"}), std::nullopt);
}

TEST(ReceiptExpense, LinesDatesAndPayment) {
  const LocalDateTime now(Date{2024, 6, 15}, 10, 30);
  RecognizedReceipt bare{.source = "PDF-Text"};
  // An empty receipt still gives one default line, and the expense takes its date and time from
  // now.
  Expense e = bare.toExpense({}, {}, now);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0], ExpenseLine{});
  EXPECT_EQ(e.date, now);
  EXPECT_FALSE(e.contactId);

  RecognizedReceipt full{.source = "PDF-Text",
                         .documentNumber = "RE-1",
                         .iban = "DE89370400440532013000",
                         .bic = "COBADEFFXXX",
                         .paymentReference = "RE-1 Kd 7",
                         .date = Date{2024, 3, 1},
                         .dueDate = Date{2024, 3, 15},
                         .taxes = {{100, 19}, {10, 7}}};
  // Each tax group becomes one line: {10, 7} gives net 10 at 7 %. The receipt's own date takes
  // precedence over now.
  e = full.toExpense({}, {}, now);
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[1].net, Decimal(10));
  EXPECT_EQ(e.lines[1].taxRate, Decimal(7));
  EXPECT_EQ(e.lines[1].category, ExpenseCategory::material);
  EXPECT_EQ(e.date, LocalDateTime(Date{2024, 3, 1}));
  EXPECT_EQ(e.dueDate, LocalDateTime(Date{2024, 3, 15}));
  EXPECT_EQ(e.documentNumber, "RE-1");
  EXPECT_EQ(e.iban + " " + e.bic + " " + e.paymentReference,
            "DE89370400440532013000 COBADEFFXXX RE-1 Kd 7");
}

TEST(ReceiptExpense, FillFromASecondReading) {
  RecognizedReceipt first{
      .source = "Texterkennung",
      .gross = Decimal(119),
      .taxes = {{100, 19}},
      .hints = {"Per Texterkennung", "Belegnummer nicht gefunden", "Belegdatum nicht gefunden"}};
  RecognizedReceipt second{.source = "Texterkennung",
                           .documentNumber = "4711",
                           .date = Date{2024, 3, 1},
                           .gross = Decimal(120),
                           .taxes = {{50, 7}},
                           .hints = {"anderer Hinweis"}};
  // The second reading only fills gaps. Gross and taxes belong together: 119 stays, and so do the
  // groups of the first reading. Hints about a missing number or date go once these are filled,
  // and the second reading's hints are not taken over.
  RecognizedReceipt m = first.fillFrom(second);
  EXPECT_EQ(m.date, (Date{2024, 3, 1}));
  EXPECT_EQ(m.documentNumber, "4711");
  // Neither reading had a reference, so the document number just filled in serves as one.
  EXPECT_EQ(m.paymentReference, "4711");
  EXPECT_EQ(m.gross, Decimal(119));
  EXPECT_EQ(m.taxes, first.taxes);
  EXPECT_EQ(m.hints, (std::vector<std::string>{"Per Texterkennung"}));

  RecognizedReceipt noGross{.source = "Texterkennung", .hints = {"Gesamtbetrag nicht gefunden"}};
  // With no gross of its own, the receipt takes gross and taxes together from the second reading.
  RecognizedReceipt filled = noGross.fillFrom(second);
  EXPECT_EQ(filled.gross, Decimal(120));
  EXPECT_EQ(filled.taxes, second.taxes);
  EXPECT_TRUE(filled.hints.empty());
}

TEST(ReceiptExpense, Structured) {
  for (const char* s : {"XRechnung", "ZUGFeRD"})
    EXPECT_TRUE(RecognizedReceipt{.source = s}.structured());
  for (const char* s : {"PDF-Text", "Texterkennung", "ohne Text"})
    EXPECT_FALSE(RecognizedReceipt{.source = s}.structured());
}

}  // namespace
}  // namespace korvane
