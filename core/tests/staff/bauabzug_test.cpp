#include "core/src/staff/bauabzug.h"

#include <gtest/gtest.h>

#include "core/tests/support/printers.h"

namespace korvane {
namespace {

// A subcontractor invoice whose gross is `gross` (net at 19 %, or reverse
// charge so that net and gross agree).
Expense invoice(Decimal gross, Date date = {2026, 3, 5},
                std::optional<std::string> contact = "k1") {
  Expense e;
  e.date = LocalDateTime(date);
  e.contactId = std::move(contact);
  e.supplierName = "Fliesen Kaya";
  ExpenseLine l;
  l.category = ExpenseCategory::subcontractor;
  l.reverseCharge = true;
  l.net = gross;
  e.lines = {l};
  return e;
}

ContactRecord supplierUntil(std::optional<Date> until) {
  ContactRecord c;
  c.id = "k1";
  if (until) c.exemptionCertificateUntil = LocalDateTime(*until);
  return c;
}

TEST(Bauabzug, Statuses) {
  struct Case {
    const char* what;
    Expense expense;
    std::optional<Date> certificate;
    ConstructionTaxCheck expected;
  };
  Expense material = invoice(6000);
  material.lines[0].category = ExpenseCategory::material;
  Expense flagged = material;
  flagged.constructionService = true;
  Expense notFlagged = invoice(6000);
  notFlagged.constructionService = false;
  const Case cases[] = {
      {"material", material, {}, {}},
      {"explicitly no construction service", notFlagged, {}, {}},
      {"6,000 without certificate",
       invoice(6000),
       {},
       {ConstructionTaxStatus::required, "900"_d, "6000"_d, Date{2026, 4, 10}, {}}},
      {"explicitly a construction service",
       flagged,
       {},
       {ConstructionTaxStatus::required, "900"_d, "6000"_d, Date{2026, 4, 10}, {}}},
      {"5,000.00", invoice(5000), {}, {ConstructionTaxStatus::belowLimit, {}, 5000, {}, {}}},
      {"5,000.01",
       invoice("5000.01"_d),
       {},
       {ConstructionTaxStatus::required, "750"_d, "5000.01"_d, Date{2026, 4, 10}, {}}},
      {"certificate ends on the invoice date",
       invoice(6000),
       Date{2026, 3, 5},
       {ConstructionTaxStatus::exempt, {}, {}, {}, Date{2026, 3, 5}}},
      {"certificate ended the day before",
       invoice(6000),
       Date{2026, 3, 4},
       {ConstructionTaxStatus::required, "900"_d, "6000"_d, Date{2026, 4, 10}, Date{2026, 3, 4}}},
      {"December",
       invoice(6000, {2026, 12, 3}),
       {},
       {ConstructionTaxStatus::required, "900"_d, "6000"_d, Date{2027, 1, 10}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContactRecord supplier = supplierUntil(c.certificate);
    EXPECT_EQ(Bauabzug::checkExpense(c.expense, &supplier, {c.expense}), c.expected);
  }
}

TEST(Bauabzug, YearOfTheSupplier) {
  Expense a = invoice(3000), b = invoice(3000, {2026, 8, 1});
  EXPECT_EQ(Bauabzug::checkExpense(a, nullptr, {a, b}).status, ConstructionTaxStatus::required);
  EXPECT_EQ(Bauabzug::checkExpense(b, nullptr, {a, b}).yearGross, 6000);
  Expense lastYear = invoice(3000, {2025, 12, 30});
  EXPECT_EQ(Bauabzug::checkExpense(a, nullptr, {a, lastYear}).status,
            ConstructionTaxStatus::belowLimit);
  // The checked expense replaces its own stored copy.
  Expense edited = a;
  edited.lines[0].net = 4000;
  EXPECT_EQ(Bauabzug::checkExpense(edited, nullptr, {a}).yearGross, 4000);
  // Without contact id, names count that differ in case and blanks only.
  Expense x = invoice(3000, {2026, 3, 5}, std::nullopt), y = invoice(3000, {2026, 4, 5}, "k9");
  y.supplierName = "  FLIESEN kaya ";
  EXPECT_EQ(Bauabzug::checkExpense(x, nullptr, {x, y}).yearGross, 6000);
  // With a contact id only that contact counts.
  EXPECT_EQ(Bauabzug::checkExpense(y, nullptr, {x, y}).yearGross, 3000);
}

TEST(Bauabzug, WithheldAndReferenceDate) {
  Expense e = invoice(6000);
  ContactRecord valid = supplierUntil(Date{2027, 1, 1});
  e.payments = {{.date = LocalDateTime(Date{2026, 5, 20}),
                 .amount = 150,
                 .method = std::string(kWithholdingMethod)}};
  ConstructionTaxCheck withheld = Bauabzug::checkExpense(e, &valid, {e});
  EXPECT_EQ(withheld, (ConstructionTaxCheck{
                          ConstructionTaxStatus::withheld, "150"_d, {}, Date{2026, 6, 10}, {}}));
  EXPECT_EQ(withheld.text(), "Bauabzugsteuer 150,00 € einbehalten, abzuführen bis 10.06.2026.");

  // The earliest other payment is the reference day: the certificate must
  // hold then, and the tax is due the month after.
  Expense paid = invoice(6000);
  paid.payments = {{.date = LocalDateTime(Date{2026, 7, 2}), .amount = 100},
                   {.date = LocalDateTime(Date{2026, 6, 29}), .amount = 100}};
  ContactRecord endsInJune = supplierUntil(Date{2026, 6, 28});
  ConstructionTaxCheck c = Bauabzug::checkExpense(paid, &endsInJune, {paid});
  EXPECT_EQ(c.status, ConstructionTaxStatus::required);
  EXPECT_EQ(c.dueDate, (Date{2026, 7, 10}));
}

TEST(Bauabzug, Texts) {
  ContactRecord none = supplierUntil({}), expired = supplierUntil(Date{2026, 1, 31}),
                valid = supplierUntil(Date{2026, 12, 31});
  Expense small = invoice(2500), big = invoice("6543.21"_d);
  EXPECT_EQ(Bauabzug::checkExpense(small, &none, {}).text(),
            "Bauabzugsteuer: Bauleistungen dieses Lieferanten ohne Freistellungsbescheinigung, im "
            "Jahr bisher 2.500,00 € brutto (Grenze 5.000 €). Wird die Grenze voraussichtlich "
            "überschritten, ist schon jetzt 15 % einzubehalten (§ 48 Abs. 2 EStG).");
  EXPECT_NE(Bauabzug::checkExpense(small, &expired, {})
                .text()
                .find("dieses Lieferanten mit abgelaufener Bescheinigung, im Jahr bisher"),
            std::string::npos);
  EXPECT_EQ(Bauabzug::checkExpense(big, &none, {}).text(),
            "Bauabzugsteuer: keine gültige Freistellungsbescheinigung, Bauleistungen im Jahr "
            "6.543,21 € brutto. 15 % = 981,48 € einbehalten und bis 10.04.2026 beim Finanzamt "
            "anmelden und abführen (§§ 48, 48a EStG). Bescheinigung beim Lieferanten anfordern und "
            "beim Bundeszentralamt für Steuern prüfen.");
  EXPECT_EQ(Bauabzug::checkExpense(big, &valid, {}).text(),
            "Bauabzugsteuer: Freistellungsbescheinigung gültig bis 31.12.2026, kein Einbehalt.");
  Expense material = big;
  material.lines[0].category = ExpenseCategory::material;
  EXPECT_EQ(Bauabzug::checkExpense(material, &none, {}).text(), "");
}

TEST(Bauabzug, AmountsAndOwnCertificate) {
  EXPECT_EQ(Bauabzug::amountOf("333.33"_d), "50.00"_d);  // 49.9995
  EXPECT_EQ(Bauabzug::dueDateFor({2026, 12, 31}), (Date{2027, 1, 10}));
  CompanySettings s;
  const Date today{2026, 3, 1};
  EXPECT_EQ(Bauabzug::ownCertificateWarning(s, today), std::nullopt);
  s.ownExemptionUntil = LocalDateTime(today.addDays(60));
  EXPECT_EQ(Bauabzug::ownCertificateWarning(s, today),
            "Eigene Freistellungsbescheinigung § 48b EStG läuft am 30.04.2026 ab, beim Finanzamt "
            "neu beantragen.");
  s.ownExemptionUntil = LocalDateTime(today.addDays(61));
  EXPECT_EQ(Bauabzug::ownCertificateWarning(s, today), std::nullopt);
  s.ownExemptionUntil = LocalDateTime(today.addDays(-1));
  EXPECT_EQ(Bauabzug::ownCertificateWarning(s, today),
            "Eigene Freistellungsbescheinigung § 48b EStG abgelaufen am 28.02.2026. Ohne neue "
            "Bescheinigung behalten Auftraggeber 15 % ein.");
}

}  // namespace
}  // namespace korvane
