#include "core/src/render/placeholders.h"

#include <gtest/gtest.h>

#include "core/src/model/contact_record.h"
#include "core/src/sales/books.h"
#include "core/tests/support/checked_invoice.h"

namespace korvane {
namespace {

struct PlaceholdersTest : ::testing::Test {
  Books books;
  SalesDoc doc;

  void SetUp() override {
    books.company.name = "Muster Bau GmbH";
    books.company.contactName = "Max Muster";
    books.company.bankAccounts.push_back(BankAccount{.iban = "DE02120300000000202051"});
    doc.type = DocType::invoice;
    doc.date = LocalDateTime(Date{2025, 1, 15}, 9);
    doc.buyerName = "Kunde AG";
    doc.buyerReference = "04011000-1";
    DocLine l;
    l.name = "Leistung";
    l.quantity = 10;
    l.price = 100;
    doc.lines = {l};  // 1,190.00 gross
  }

  // The amounts come from the document's invoice, which is checked on the way.
  std::string fill(std::string_view text, const ContactRecord* contact = nullptr,
                   std::source_location where = std::source_location::current()) {
    testing::checkedInvoice(books, doc, where);
    return Placeholders::fill(text, doc, books, contact);
  }
};

TEST_F(PlaceholdersTest, EveryPlaceholder) {
  doc.skontoPercent = "2"_d;
  doc.skontoDays = 14;
  doc.dueDate = LocalDateTime(Date{2025, 1, 29});
  doc.deliveryDate = LocalDateTime(Date{2025, 1, 10});
  doc.validUntil = LocalDateTime(Date{2025, 2, 14});
  ContactRecord c;
  c.contactPerson = "Frau Berg";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{Kunde}", "Kunde AG"},
      {"{Ansprechpartner}", "Frau Berg"},
      {"{Anrede},", "Guten Tag Frau Berg,"},
      {"{Belegnummer}", "Entwurf"},
      {"{Belegart}", "Rechnung"},
      {"{Datum}", "15.01.2025"},
      {"{Betrag}", "1.190,00 €"},
      {"{Netto}", "1.000,00 €"},
      {"{Fällig}", "29.01.2025"},
      {"{Skontodatum}", "29.01.2025"},
      {"{Skontobetrag}", "1.166,20 €"},
      {"{Zeitraum}", "10.01.2025"},
      {"{Gültig}", "14.02.2025"},
      {"{Monat}", "Januar 2025"},
      {"{Vormonat}", "Dezember 2024"},
      {"{Quartal}", "1. Quartal 2025"},
      {"{Vorquartal}", "4. Quartal 2024"},
      {"{Jahr}", "2025"},
      {"{Referenz}", "04011000-1"},
      {"{Firma}", "Muster Bau GmbH"},
      {"{Kontaktperson}", "Max Muster"},
      {"{IBAN}", "DE02120300000000202051"},
      {"{Projekt} und {Kunde", "{Projekt} und {Kunde"},
      {"{{Jahr}}", "{2025}"},
  };
  for (const Case& k : cases) EXPECT_EQ(fill(k.text, &c), k.expected) << k.text;
}

TEST_F(PlaceholdersTest, AbsentValues) {
  EXPECT_EQ(fill("{Anrede}"), "Sehr geehrte Damen und Herren");
  EXPECT_EQ(fill("[{Ansprechpartner}|{Fällig}|{Skontodatum}|{Zeitraum}|{Gültig}]"), "[||||]");
  EXPECT_EQ(fill("{Skontobetrag}"), "1.190,00 €");
  books.company.bankAccounts.clear();
  EXPECT_EQ(fill("IBAN {IBAN}."), "IBAN .");
  doc.number = "RE-25-1000";
  doc.periodStart = LocalDateTime(Date{2025, 1, 1});
  doc.periodEnd = LocalDateTime(Date{2025, 1, 31});
  doc.deliveryDate = LocalDateTime(Date{2025, 1, 10});
  EXPECT_EQ(fill("Rechnung {Belegnummer} vom {Datum}, {Zeitraum}"),
            "Rechnung RE-25-1000 vom 15.01.2025, 01.01.2025 bis 31.01.2025");
  doc.date = LocalDateTime(Date{2025, 8, 1});
  EXPECT_EQ(fill("{Quartal}/{Vorquartal}/{Vormonat}"), "3. Quartal 2025/2. Quartal 2025/Juli 2025");
}

TEST_F(PlaceholdersTest, ValuesAreNeverScannedAgain) {
  // Mended: a customer name holding a placeholder cannot pull in other values.
  doc.buyerName = "{IBAN} {Firma}";
  EXPECT_EQ(fill("An {Kunde}: {Betrag}"), "An {IBAN} {Firma}: 1.190,00 €");
  books.company.name = "{Kunde}";
  EXPECT_EQ(fill("{Firma}"), "{Kunde}");
}

TEST_F(PlaceholdersTest, TextWithoutBraceIsReturnedAsIs) {
  EXPECT_EQ(fill("Vielen Dank für Ihren Auftrag."), "Vielen Dank für Ihren Auftrag.");
  EXPECT_EQ(Placeholders::substitute("{Frist}: {Rechnungen}",
                                     {{"{Rechnungen}", "RE-1 {Frist}"}, {"{Frist}", "01.04.2025"}}),
            "01.04.2025: RE-1 {Frist}");
}

}  // namespace
}  // namespace korvane
