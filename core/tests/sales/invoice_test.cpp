#include "core/src/sales/invoice.h"

#include <gtest/gtest.h>

#include "core/tests/support/en16931_rules.h"

namespace korvane {
namespace {

InvoiceLine line(const char* qty, const char* price, TaxCategory cat = TaxCategory::standard,
                 const char* rate = "19") {
  return InvoiceLine{.id = "1",
                     .name = "Leistung",
                     .quantity = Decimal::parse(qty),
                     .netPrice = Decimal::parse(price),
                     .taxCategory = cat,
                     .taxRate = Decimal::parse(rate)};
}

Invoice numbered(std::vector<InvoiceLine> lines) {
  Invoice inv;
  inv.number = "RE-25-1000";
  inv.lines = std::move(lines);
  return inv;
}

void expectEn16931(const Invoice& inv) {
  auto violations = testing::en16931Violations(inv);
  EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
}

TEST(InvoiceTest, EachLineIsRoundedOnItsOwn) {
  Invoice inv = numbered({line("0.333", "1.00"), line("0.333", "1.00")});
  EXPECT_EQ(inv.lines[0].netAmount(), "0.33"_d);
  EXPECT_EQ(inv.lineTotal(), "0.66"_d);
  expectEn16931(inv);
}

TEST(InvoiceTest, GroupTaxIsRoundedHalfAwayFromZeroOnce) {
  // 10.05 x 19 % = 1.9095; three lines of 3.35 would give 3 x 0.64 = 1.92 if summed.
  Invoice inv = numbered({line("1", "3.35"), line("1", "3.35"), line("1", "3.35")});
  ASSERT_EQ(inv.taxBreakdown().size(), 1u);
  EXPECT_EQ(inv.taxBreakdown()[0].basis, "10.05"_d);
  EXPECT_EQ(inv.taxTotal(), "1.91"_d);
  EXPECT_EQ(inv.grandTotal(), "11.96"_d);
  expectEn16931(inv);

  Invoice credit = numbered({line("-1", "10.05")});
  EXPECT_EQ(credit.taxTotal(), "-1.91"_d);
  expectEn16931(credit);
}

TEST(InvoiceTest, GroupsKeepOrderOfFirstOccurrence) {
  Invoice inv = numbered(
      {line("1", "100", TaxCategory::standard, "19"), line("1", "50", TaxCategory::standard, "7"),
       line("2", "10", TaxCategory::standard, "19.0"), line("1", "20", TaxCategory::zeroRated, "0"),
       line("1", "30", TaxCategory::exempt, "0")});
  inv.lines[4].exemptionReason = "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.";
  auto t = inv.taxBreakdown();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(vatGroupKey(t[0].category, t[0].rate), "S|19");
  EXPECT_EQ(t[0].basis, "120"_d);
  EXPECT_EQ(t[0].taxAmount, "22.80"_d);
  EXPECT_EQ(vatGroupKey(t[1].category, t[1].rate), "S|7");
  EXPECT_EQ(t[1].taxAmount, "3.50"_d);
  EXPECT_EQ(vatGroupKey(t[2].category, t[2].rate), "Z|0");
  EXPECT_FALSE(t[2].exemptionReason);
  EXPECT_EQ(vatGroupKey(t[3].category, t[3].rate), "E|0");
  EXPECT_EQ(t[3].exemptionReason, "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.");
  expectEn16931(inv);
}

TEST(InvoiceTest, ExemptGroupWithoutLineReasonTakesTheCategoryDefault) {
  Invoice inv = numbered({line("1", "100", TaxCategory::reverseCharge, "0")});
  EXPECT_EQ(inv.taxBreakdown()[0].exemptionReason,
            "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)");
}

TEST(InvoiceTest, AllowancesReduceTheirGroupAndTheBasisTotal) {
  Invoice inv = numbered({line("3", "100", TaxCategory::standard, "19"),
                          line("1", "100", TaxCategory::standard, "7")});
  inv.allowances = {
      {.amount = "75"_d,
       .reason = "Nachlass",
       .taxCategory = TaxCategory::standard,
       .taxRate = "19"_d},
      {.amount = "25"_d,
       .reason = "Nachlass",
       .taxCategory = TaxCategory::standard,
       .taxRate = "7"_d},
      // Matches no group: counts in the totals, belongs to no VAT group.
      {.amount = "10"_d, .reason = "Sonder", .taxCategory = TaxCategory::exempt, .taxRate = "0"_d},
  };
  auto t = inv.taxBreakdown();
  EXPECT_EQ(t[0].basis, "225"_d);
  EXPECT_EQ(t[0].taxAmount, "42.75"_d);
  EXPECT_EQ(t[1].basis, "75"_d);
  EXPECT_EQ(t[1].taxAmount, "5.25"_d);
  EXPECT_EQ(inv.allowanceTotal(), "110"_d);
  EXPECT_EQ(inv.taxBasisTotal(), "290"_d);
  EXPECT_EQ(inv.grandTotal(), "338"_d);
  auto v = testing::en16931Violations(inv);
  // Every sum holds although no VAT group carries the stray allowance.
  EXPECT_TRUE(v.empty()) << ::testing::PrintToString(v);
}

TEST(InvoiceTest, CorrectionLandsOnTheLargestTaxedGroup) {
  Invoice inv = numbered({line("1", "100", TaxCategory::standard, "19"),
                          line("1", "300", TaxCategory::standard, "7"),
                          line("1", "500", TaxCategory::zeroRated, "0")});
  inv.taxCorrection = "0.01"_d;
  auto t = inv.taxBreakdown();
  EXPECT_EQ(t[0].taxAmount, "19"_d);
  EXPECT_EQ(t[1].taxAmount, "21.01"_d);
  EXPECT_EQ(t[2].taxAmount, "0"_d);
  EXPECT_EQ(inv._taxBreakdown()[1].taxAmount, "21"_d);
  EXPECT_EQ(inv.taxTotal(), "40.01"_d);
  expectEn16931(inv);

  Invoice zero = numbered({line("1", "100", TaxCategory::zeroRated, "0")});
  zero.taxCorrection = "0.01"_d;
  EXPECT_EQ(zero.taxTotal(), "0"_d);

  // Equal bases: the earlier group wins.
  Invoice tie = numbered({line("1", "100", TaxCategory::standard, "7"),
                          line("1", "100", TaxCategory::standard, "19")});
  tie.taxCorrection = "-0.02"_d;
  EXPECT_EQ(tie.taxBreakdown()[0].taxAmount, "6.98"_d);
}

TEST(InvoiceTest, EmptyInvoice) {
  Invoice inv = numbered({});
  EXPECT_TRUE(inv.taxBreakdown().empty());
  EXPECT_EQ(inv.grandTotal(), "0"_d);
  EXPECT_EQ(inv.duePayable(), "0"_d);
  auto v = inv.validate();
  EXPECT_NE(std::find(v.begin(), v.end(), "Keine Positionen"), v.end());
  expectEn16931(inv);
}

TEST(InvoiceTest, FinalInvoiceOverpaidByPrepaymentsIsNegativeAndNeedsNoTerms) {
  Invoice inv = numbered({line("1", "1000")});
  inv.type = InvoiceType::finalConstruction;
  inv.prepaidAmount = "1500"_d;
  EXPECT_EQ(inv.grandTotal(), "1190"_d);
  EXPECT_EQ(inv.duePayable(), "-310"_d);
  for (const auto& m : inv.validate()) EXPECT_EQ(m.find("BR-CO-25"), std::string::npos) << m;
  expectEn16931(inv);
}

TEST(InvoiceTest, ValidateReportsInOrder) {
  Invoice inv;
  inv.number = "  ";
  inv.lines = {line("1", "10", TaxCategory::reverseCharge, "0")};
  auto v = inv.validate();
  std::vector<std::string> expected = {
      "Rechnungsnummer fehlt (§ 14 Abs. 4 Nr. 4 UStG)",
      "Steuernummer oder USt-IdNr. des Verkäufers fehlt (§ 14 Abs. 4 Nr. 2 UStG)",
      "Leistungsdatum oder Leistungszeitraum fehlt (§ 14 Abs. 4 Nr. 6 UStG)",
      "Käuferreferenz / Leitweg-ID fehlt (XRechnung BR-DE-15)",
      "Kontakt des Verkäufers fehlt (XRechnung BR-DE-2)",
      "Bei § 13b sollte die USt-IdNr. des Leistungsempfängers angegeben sein (BR-AE-02)",
      "Zahlungsbedingungen oder Fälligkeitsdatum fehlen (BR-CO-25)",
  };
  EXPECT_EQ(v, expected);

  inv.number = "RE-1";
  inv.seller.taxNumber = "123/456";
  inv.seller.contact = Contact{"A", "", ""};
  inv.buyer.vatId = "DE1";
  inv.buyerReference = "04011000-1234";
  inv.periodStart = Date{2025, 1, 1};
  inv.periodEnd = Date{2025, 1, 31};
  inv.paymentInstructions.paymentTerms = "Zahlbar sofort.";
  EXPECT_TRUE(inv.validate().empty());
}

TEST(InvoiceTest, TypeCodesAndText) {
  EXPECT_EQ(code(InvoiceType::partialConstruction), "875");
  EXPECT_EQ(code(InvoiceType::creditNote), "381");
  EXPECT_EQ(text(InvoiceType::finalConstruction), "InvoiceType.finalConstruction");
}

}  // namespace
}  // namespace korvane
