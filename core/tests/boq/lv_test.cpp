/*
 * Checks how measured quantities become cumulative construction invoices, from single amounts up
 * to the sales document. The first half drives LvProject directly: measurements up to a cutoff are
 * summed per position, priced, reduced by title and whole-bill discounts, and earlier invoices are
 * deducted. The second half starts from a stored Project, which Books turns into the same billing
 * model and then into a draft SalesDoc. Both fixtures describe the same contract, so the same
 * totals, such as 14,380 and 3,503.36, must come out on either path. Invoices are also run through
 * the EN 16931 rules.
 */
#include <gtest/gtest.h>

#include "core/src/boq/lv.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"
#include "core/tests/support/en16931_rules.h"

namespace korvane {
namespace {

// Prints the violated rules on failure and lets the test go on. The leading :: on PrintToString
// reaches googletest's namespace; without it, the name testing would be looked up in korvane
// first.
void expectEn16931(const Invoice& inv) {
  auto v = testing::en16931Violations(inv);
  EXPECT_TRUE(v.empty()) << ::testing::PrintToString(v);
}

// The default is noon, not midnight. A cutoff of at(3, 31) therefore takes in a measurement made
// at noon that day but none made later in the day.
LocalDateTime at(int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return LocalDateTime(Date{2025, month, day}, hour, minute, second);
}

LvPosition position(const char* oz, const char* quantity, const char* price) {
  return {.oz = oz, .quantity = Decimal::parse(quantity), .unitPrice = Decimal::parse(price)};
}

// ---- Positions ----

TEST(LvPositionTest, AmountsAndDeviation) {
  struct Case {
    const char* lvQuantity;
    const char* price;
    const char* measured;
    const char* contract;
    const char* measuredAmount;
    // Empty when the contract quantity is 0, since there is nothing to relate the difference to.
    // The measured amount is still worked out: 4 × 9.99 = 39.96.
    std::optional<Decimal> deviation;
  };
  const Case cases[] = {
      {"100", "2", "0", "200", "0", "-100"_d},
      {"100", "2", "112.5", "200", "225", "12.50"_d},
      // 1 / 3 cut to 0.3333333333 before 1 is subtracted.
      {"3", "10", "1", "30", "10", "-66.67"_d},
      {"0", "9.99", "4", "0", "39.96", std::nullopt},
      // Halves away from zero, also below zero.
      {"-0.5", "0.25", "-0.5", "-0.13", "-0.13", "0"_d},
  };
  // The second row in numbers: 112.5 / 100 - 1 = 0.125, so 12.50 percent and 112.5 × 2 = 225. In
  // the last row -0.5 × 0.25 = -0.125, which rounds to -0.13, while equal quantities give a
  // deviation of 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lvQuantity) + " x " + c.price + ", gemessen " + c.measured);
    LvPosition p = position("01.0010", c.lvQuantity, c.price);
    PositionStatus s{p, Decimal::parse(c.measured)};
    EXPECT_EQ(p.contractAmount(), Decimal::parse(c.contract));
    EXPECT_EQ(s.measuredAmount(), Decimal::parse(c.measuredAmount));
    EXPECT_EQ(s.deviationPercent(), c.deviation);
  }
}

// ---- Discounts ----

TEST(LvDiscountTest, ScopeAndLabel) {
  // Percentages print without decimals when whole, so 10.00 becomes "10", and with two otherwise,
  // so 2.5 becomes "2,50". An empty title leaves no trailing blank in the label.
  LvDiscount title{.percent = "2.5"_d, .scopeOz = "02", .title = "Rohbau"};
  title.amount = "500"_d;
  EXPECT_EQ(title.label(), "Nachlass 2,50 % und 500,00 € auf Titel 02 Rohbau");
  EXPECT_EQ((LvDiscount{.percent = "3"_d}).label(), "Nachlass 3 % auf das LV");
  EXPECT_EQ((LvDiscount{.percent = "10.00"_d, .scopeOz = "01"}).label(),
            "Nachlass 10 % auf Titel 01");
  EXPECT_EQ((LvDiscount{.percent = "10.50"_d, .scopeOz = "01", .title = ""}).label(),
            "Nachlass 10,50 % auf Titel 01");
  // A fixed amount of 0 is no fixed amount.
  EXPECT_EQ((LvDiscount{.amount = "0"_d, .percent = "4"_d}).label(), "Nachlass 4 % auf das LV");

  // The scope must match whole parts of the OZ, so "1" covers 1.0010 but not 10.0010, and a title
  // does not cover its own bare number. Positions further down, such as 02.01.0010 under 02, are
  // included, and an empty scope is the whole LV.
  LvDiscount one{.scopeOz = "1"};
  EXPECT_TRUE(one.applies("1.0010"));
  EXPECT_FALSE(one.applies("10.0010"));
  EXPECT_FALSE(one.applies("1"));
  EXPECT_TRUE(title.applies("02.01.0010"));
  EXPECT_FALSE(title.applies("020.0010"));
  EXPECT_TRUE(LvDiscount{}.applies("99.0010"));
}

TEST(LvDiscountTest, FixedAmountInProportionToTheBilledShare) {
  LvDiscount fixed{.amount = "1000"_d, .scopeOz = "02"};
  // 1,000 × 2,500 / 10,000 = 250. Billing more than the contract basis, as with 12,000, does not
  // raise the discount above the agreed 1,000, and without a basis the amount counts in full.
  EXPECT_EQ(fixed.amountOn("2500"_d, "10000"_d), "250"_d);
  EXPECT_EQ(fixed.amountOn("10000"_d, "10000"_d), "1000"_d);
  EXPECT_EQ(fixed.amountOn("12000"_d, "10000"_d), "1000"_d);
  EXPECT_EQ(fixed.amountOn("2500"_d), "1000"_d);
  // A contract basis of 0 takes the amount in full.
  EXPECT_EQ(fixed.amountOn("2500"_d, "0"_d), "1000"_d);
  // 1000 x 1 / 3 = 333.3333333333, rounded.
  EXPECT_EQ(fixed.amountOn("1"_d, "3"_d), "333.33"_d);

  // The percentage part follows the billed amount, 5 % of 1,000, while the fixed part is scaled by
  // 1,000 / 2,000. The contract basis has no effect on a pure percentage: 2.5 % of 100.30 is
  // 2.5075, rounded to 2.51.
  LvDiscount both{.amount = "100"_d, .percent = "5"_d};
  EXPECT_EQ(both.amountOn("1000"_d, "2000"_d), "100"_d);  // 50 + 50
  EXPECT_EQ((LvDiscount{.percent = "2.5"_d}).amountOn("100.30"_d, "1"_d), "2.51"_d);
}

// ---- The billing model ----

// Titles 01 (5 %) and 02 (1,000.00 fixed), 2 % on the whole bill.
// Contract: 01 = 2,000 + 4,000; 02 = 9,750 + 250; 02.0030 is provisional.
LvProject fixtureLv() {
  LvProject lv;
  lv.name = "Rohbau Müller";
  lv.taxCategory = TaxCategory::standard;
  lv.taxRate = "19"_d;
  // The tests reach positions and discounts by index, so a new entry belongs at the end, and even
  // there it changes the expected sums.
  lv.positions = {position("01.0010", "100", "20"), position("01.0020", "50", "80"),
                  position("02.0010", "195", "50"), position("02.0020", "10", "25"),
                  position("02.0030", "5", "60")};
  lv.positions[0].shortText = "Erdaushub";
  lv.positions[3].isAddendum = true;
  lv.positions[4].isProvisional = true;
  LvDiscount rohbau{.scopeOz = "02", .title = "Rohbau"};
  rohbau.amount = "1000"_d;
  lv.discounts = {LvDiscount{.percent = "5"_d, .scopeOz = "01", .title = "Erdarbeiten"}, rohbau,
                  LvDiscount{.percent = "2"_d}};
  return lv;
}

// 800 under title 01; the wall 02.0010 as given, 200 of the addendum and,
// from 15 April, 180 of the provisional position under title 02.
std::vector<Measurement> measurements(const char* wall) {
  // A wall quantity of 46 brings title 02 to 2,300 + 200 = 2,500 at the end of March. With 195 it
  // reaches 9,750 + 200 + 180 = 10,130 at the end of April, above its contract basis.
  return {{"01.0010", "40"_d, at(3, 10)},
          {"02.0010", Decimal::parse(wall), at(3, 20)},
          {"02.0020", "8"_d, at(3, 25)},
          {"02.0030", "3"_d, at(4, 15)}};
}

TEST(LvProjectTest, ContractBasisAndTotal) {
  LvProject lv = fixtureLv();
  // The addendum position counts towards the basis: 9,750 + 250 = 10,000 for title 02. The
  // whole-bill basis of 16,000 is the plain sum of both titles, before their discounts.
  EXPECT_EQ(lv.contractBasisOf(lv.discounts[0]), "6000"_d);
  EXPECT_EQ(lv.contractBasisOf(lv.discounts[1]), "10000"_d);  // without the provisional 300
  EXPECT_EQ(lv.contractBasisOf(lv.discounts[2]), "16000"_d);
  // 16,000 - 300 - 1,000 - 320
  EXPECT_EQ(lv.contractTotal(), "14380"_d);
  // A project without positions or discounts has a total of 0 rather than an error.
  EXPECT_EQ(LvProject{}.contractTotal(), "0"_d);
}

TEST(LvProjectTest, StatusAtADate) {
  LvProject lv = fixtureLv();
  // Covers what a sum per position has to cope with: entries that cancel out, a negative
  // correction, records on either side of the cutoff, and an OZ that no position has, which is
  // ignored.
  lv.measurements = {{"01.0010", "40"_d, at(3, 10)},
                     {"01.0020", "10"_d, at(3, 11)},
                     {"01.0020", "-10"_d, at(3, 12)},
                     {"02.0010", "50"_d, at(3, 31)},
                     {"02.0010", "1"_d, at(3, 31, 12, 0, 1)},
                     {"02.0020", "-2"_d, at(3, 20)},
                     {"99.0010", "7"_d, at(3, 1)}};
  std::vector<PositionStatus> s = lv.statusAt(at(3, 31));
  // There is one status per position, in the order of the LV, whether or not it was measured;
  // 02.0030 appears with quantity 0.
  ASSERT_EQ(s.size(), 5u);
  std::vector<Decimal> quantities;
  for (const PositionStatus& p : s) quantities.push_back(p.quantity);
  // The record at the same instant counts, the one a second later does not.
  EXPECT_EQ(quantities, (std::vector<Decimal>{"40"_d, "0"_d, "50"_d, "-2"_d, "0"_d}));
  EXPECT_EQ(s[0].position, lv.positions[0]);
  // Moving the cutoff past the later record adds its 1 to the 50.
  EXPECT_EQ(lv.statusAt(at(4, 1))[2].quantity, "51"_d);

  // A cancelled-out position gives no line; a negative sum gives a negative line.
  Invoice inv = lv.bill("-", at(3, 31), false, {}).invoice;
  std::vector<std::string> ids;
  for (const InvoiceLine& l : inv.lines) ids.push_back(l.id);
  // Positions with a sum of 0 leave the bill here, although statusAt still lists them.
  ASSERT_EQ(ids, (std::vector<std::string>{"01.0010", "02.0010", "02.0020"}));
  EXPECT_EQ(inv.lines[2].quantity, "-2"_d);
  EXPECT_EQ(inv.lines[2].description, "Nachtragsposition");
  expectEn16931(inv);
}

TEST(LvProjectTest, FirstPartialInvoice) {
  LvProject lv = fixtureLv();
  // The provisional position was measured on 15 April, after the cutoff, so the bill has three
  // lines and title 02 stands at 2,500.
  lv.measurements = measurements("46");
  Party seller{.name = "Bau GmbH"};
  Invoice inv = lv.bill("04011000-1", at(3, 31), false, seller).invoice;

  EXPECT_EQ(inv.type, InvoiceType::partialConstruction);
  // The invoice carries a draft number, and the cutoff date serves as both issue and delivery
  // date.
  EXPECT_EQ(inv.number, "ENTWURF");
  EXPECT_EQ(inv.issueDate, (Date{2025, 3, 31}));
  EXPECT_EQ(inv.deliveryDate, (Date{2025, 3, 31}));
  EXPECT_EQ(inv.buyerReference, "04011000-1");
  EXPECT_EQ(inv.seller, seller);
  EXPECT_EQ(inv.notes,
            (std::vector<std::string>{"1. Abschlagsrechnung Rohbau Müller (kumuliert)"}));
  // With no earlier invoices the prepaid amount is left empty instead of being set to 0.
  EXPECT_FALSE(inv.prepaidAmount);
  EXPECT_TRUE(inv.precedingInvoiceNumbers.empty());

  ASSERT_EQ(inv.lines.size(), 3u);
  const InvoiceLine& first = inv.lines[0];
  EXPECT_EQ(first.name, "Erdaushub");
  EXPECT_EQ(first.sellerItemId, "01.0010");
  EXPECT_EQ(first.netPrice, "20"_d);
  EXPECT_EQ(first.taxRate, "19"_d);
  EXPECT_FALSE(first.description);

  // 01: 5 % of 800; 02: 1,000 x 2,500 / 10,000; LV: 2 % of 3,300.
  ASSERT_EQ(inv.allowances.size(), 3u);
  // Each discount is worked out on undiscounted line sums: the 2 % applies to 800 + 2,500 = 3,300,
  // not to what the title discounts leave. That makes the allowances independent of each other's
  // amounts.
  EXPECT_EQ(inv.allowances[0].amount, "40"_d);
  EXPECT_EQ(inv.allowances[0].reason, "Nachlass 5 % auf Titel 01 Erdarbeiten");
  EXPECT_EQ(inv.allowances[0].percent, "5"_d);
  EXPECT_EQ(inv.allowances[0].baseAmount, "800"_d);
  EXPECT_EQ(inv.allowances[1].amount, "250"_d);
  EXPECT_EQ(inv.allowances[1].reason, "Nachlass 1.000,00 € auf Titel 02 Rohbau");
  // A fixed amount is no percentage of a base, so neither field is filled; the percentage
  // allowances carry both.
  EXPECT_FALSE(inv.allowances[1].percent);
  EXPECT_FALSE(inv.allowances[1].baseAmount);
  EXPECT_EQ(inv.allowances[2].amount, "66"_d);
  EXPECT_EQ(inv.allowances[2].baseAmount, "3300"_d);
  // 3,300 - 40 - 250 - 66 = 2,944. VAT at 19 % is 559.36, and the sum is 3,503.36, which the next
  // test uses as the amount of AR-1.
  EXPECT_EQ(inv.taxBasisTotal(), "2944"_d);
  EXPECT_EQ(inv.taxTotal(), "559.36"_d);
  EXPECT_EQ(inv.duePayable(), "3503.36"_d);
  expectEn16931(inv);

  // Without a billed line of title 01 its discount gives no allowance.
  lv.measurements.erase(lv.measurements.begin());
  Invoice without01 = lv.bill("-", at(3, 31), false, seller).invoice;
  // The discounts of title 02 and of the whole bill remain, so the entry for title 02 moves up to
  // index 0.
  ASSERT_EQ(without01.allowances.size(), 2u);
  EXPECT_EQ(without01.allowances[0].amount, "250"_d);
  expectEn16931(without01);
}

TEST(LvProjectTest, LaterPartialAndFinalInvoiceDeductEarlierOnes) {
  LvProject lv = fixtureLv();
  lv.measurements = measurements("195");
  // Two earlier invoices make the next partial one the third. The amounts are gross and add up to
  // 3,503.36 + 8,005.61 = 11,508.97.
  lv.previousInvoices = {{"AR-1", "3503.36"_d}, {"AR-2", "8005.61"_d}};

  Invoice partial = lv.bill("-", at(4, 30), false, {}).invoice;
  const std::vector<std::string> deductions{
      "Abzüglich Abschlagsrechnung AR-1: 3.503,36 EUR brutto",
      "Abzüglich Abschlagsrechnung AR-2: 8.005,61 EUR brutto"};
  std::vector<std::string> notes{"3. Abschlagsrechnung Rohbau Müller (kumuliert)"};
  // The heading comes first, followed by one deduction line per earlier invoice in the order
  // given.
  notes.insert(notes.end(), deductions.begin(), deductions.end());
  EXPECT_EQ(partial.notes, notes);
  EXPECT_EQ(partial.precedingInvoiceNumbers, (std::vector<std::string>{"AR-1", "AR-2"}));
  EXPECT_EQ(partial.prepaidAmount, "11508.97"_d);
  // Title 02 billed 10,130 (the provisional position included), above its
  // basis of 10,000: the fixed discount counts in full.
  ASSERT_EQ(partial.allowances.size(), 3u);
  EXPECT_EQ(partial.allowances[1].amount, "1000"_d);
  // 2 % of the undiscounted 800 + 10,130 = 10,930.
  EXPECT_EQ(partial.allowances[2].amount, "218.60"_d);
  // 10,930 - 40 - 1,000 - 218.60 = 9,671.40; VAT 1,837.57.
  EXPECT_EQ(partial.grandTotal(), "11508.97"_d);
  // The bill covers all work to date, so with everything already invoiced nothing is left to pay.
  // The result is still a valid invoice.
  EXPECT_EQ(partial.duePayable(), "0"_d);
  expectEn16931(partial);

  Invoice finalInv = lv.bill("-", at(4, 30), true, {}).invoice;
  EXPECT_EQ(finalInv.type, InvoiceType::finalConstruction);
  // A final invoice drops the running number and the word for cumulative, but deducts the same
  // earlier invoices.
  notes[0] = "Schlussrechnung Rohbau Müller";
  EXPECT_EQ(finalInv.notes, notes);
  EXPECT_EQ(finalInv.prepaidAmount, "11508.97"_d);
  expectEn16931(finalInv);
}

// ---- From the project record ----

Project fixtureProject() {
  // Repeats the contract of fixtureLv as a stored record, with units and texts added. Prices and
  // discounts must stay equal in both, or the shared expected totals drift apart.
  Project p;
  p.id = "p1";
  p.name = "Rohbau Müller";
  p.buyerReference = "04011000-1";
  p.retentionPercent = "5"_d;
  p.lvDiscountPercent = "2"_d;
  auto pos = [](const char* oz, const char* text, const char* unit, const char* q,
                const char* price) {
    return ProjectPosition{.oz = oz,
                           .shortText = text,
                           .unitCode = unit,
                           .quantity = Decimal::parse(q),
                           .unitPrice = Decimal::parse(price)};
  };
  p.positions = {pos("01.0010", "Erdaushub", "MTQ", "100", "20"),
                 pos("01.0020", "Bodenplatte", "MTK", "50", "80"),
                 pos("02.0010", "Mauerwerk", "MTK", "195", "50"),
                 pos("02.0020", "Sturz", "H87", "10", "25"),
                 pos("02.0030", "Wasserhaltung", "", "5", "60")};
  p.positions[3].isAddendum = true;
  p.positions[4].isProvisional = true;
  // Title 03 has a discount of 0 %, which must not turn into a discount of the billing model:
  // three are expected later, from 01, 02 and the whole LV.
  p.categories = {{.oz = "01", .label = "Erdarbeiten", .discountPercent = "5"_d},
                  {.oz = "02", .label = "Rohbau", .discountAmount = "1000"_d},
                  {.oz = "03", .label = "Ausbau", .discountPercent = "0"_d}};
  p.sheets = {
      MeasurementSheet{.id = "draft", .number = "AB-001"},
      MeasurementSheet{.id = "released", .number = "AB-002", .status = SheetStatus::released}};
  auto rec = [](const char* oz, const char* q, LocalDateTime date,
                std::optional<std::string> sheet = std::nullopt) {
    return MeasurementRecord{
        .oz = oz, .quantity = Decimal::parse(q), .date = date, .sheetId = std::move(sheet)};
  };
  // Covers the ways a record can relate to a sheet: released, draft, none at all, and an id that
  // matches no sheet. By default the draft one is held back, so 01.0010 counts 40 and not 100.
  p.measurements = {rec("01.0010", "40", at(3, 10), "released"),
                    rec("01.0010", "60", at(3, 11), "draft"), rec("02.0010", "46", at(3, 20)),
                    rec("02.0020", "8", at(3, 25), "gone")};
  return p;
}

// Builds an open, finalised partial invoice with one line. The tests change one aspect of it at a
// time to see which documents count as earlier invoices.
SalesDoc partialOf(const char* number, const char* net, const char* projectId = "p1") {
  SalesDoc d;
  d.type = DocType::partialInvoice;
  d.status = DocStatus::open;
  d.number = number;
  d.projectId = projectId;
  d.date = at(2, 1);
  d.finalizedAt = d.date;
  DocLine l;
  l.name = "Abschlag";
  l.price = Decimal::parse(net);
  d.lines = {l};
  return d;
}

TEST(BooksLvTest, BillingViewOfAProject) {
  Books books;
  Project project = fixtureProject();
  SalesDoc cancelled = partialOf("AR-0", "500");
  cancelled.status = DocStatus::cancelled;
  SalesDoc draft = partialOf("", "500");
  // The status stays open; what sets this document apart is that it has no number and was never
  // finalised.
  draft.number.reset();
  draft.finalizedAt.reset();
  SalesDoc finalInvoice = partialOf("SR-1", "500");
  finalInvoice.type = DocType::finalInvoice;
  SalesDoc second = partialOf("AR-2", "200");
  // 200 net is 238 gross; with 119 already deducted, 119 is due. Using the full gross amount would
  // deduct the first invoice twice.
  second.prepaidGross = "119"_d;
  // Two of the six documents count as earlier invoices. The cancelled one, the unnumbered one, the
  // final invoice and the one from project p2 must drop out.
  std::vector<SalesDoc> docs{partialOf("AR-1", "100"),      cancelled, draft, finalInvoice,
                             partialOf("X-1", "100", "p2"), second};

  LvProject lv = books.lvOf(project, docs);
  EXPECT_EQ(lv.name, "Rohbau Müller");
  EXPECT_EQ(lv.taxCategory, TaxCategory::standard);
  EXPECT_EQ(lv.taxRate, "19"_d);
  EXPECT_EQ(lv.retentionPercent, "5"_d);
  // Title discounts come first, in category order, and the discount on the whole LV comes last.
  ASSERT_EQ(lv.discounts.size(), 3u);
  EXPECT_EQ(lv.discounts[0],
            (LvDiscount{.percent = "5"_d, .scopeOz = "01", .title = "Erdarbeiten"}));
  EXPECT_EQ(lv.discounts[1].amount, "1000"_d);
  EXPECT_EQ(lv.discounts[1].percent, "0"_d);
  EXPECT_EQ(lv.discounts[2], (LvDiscount{.percent = "2"_d}));
  ASSERT_EQ(lv.positions.size(), 5u);
  EXPECT_EQ(lv.positions[3], (LvPosition{.oz = "02.0020",
                                         .shortText = "Sturz",
                                         .unitCode = "H87",
                                         .quantity = "10"_d,
                                         .unitPrice = "25"_d,
                                         .isAddendum = true}));
  EXPECT_EQ(lv.positions[4].unitCode, "C62");  // none in the record
  EXPECT_TRUE(lv.positions[4].isProvisional);
  EXPECT_EQ(lv.contractTotal(), "14380"_d);

  // The record on the draft sheet waits; one on a sheet that is gone counts.
  EXPECT_EQ(lv.measurements, (std::vector<Measurement>{{"01.0010", "40"_d, at(3, 10)},
                                                       {"02.0010", "46"_d, at(3, 20)},
                                                       {"02.0020", "8"_d, at(3, 25)}}));
  // Amounts due: 119.00, and 238.00 less the 119.00 it deducted.
  EXPECT_EQ(lv.previousInvoices,
            (std::vector<PreviousInvoice>{{"AR-1", "119"_d}, {"AR-2", "119"_d}}));

  // A filter passed in replaces the default rule about sheets, so the record on the draft sheet is
  // included. With no documents there is nothing to deduct.
  LvProject all = books.lvOf(project, {}, [](const MeasurementRecord&) { return true; });
  EXPECT_EQ(all.measurements.size(), 4u);
  EXPECT_TRUE(all.previousInvoices.empty());
}

TEST(BooksLvTest, BillProjectBuildsTheCumulativeDraft) {
  Books books;
  Project project = fixtureProject();
  SalesDoc doc = books.billProject(project, nullptr, {}, {}, at(3, 31));

  EXPECT_EQ(doc.type, DocType::partialInvoice);
  EXPECT_EQ(doc.projectId, "p1");
  EXPECT_EQ(doc.date, at(3, 31));
  EXPECT_EQ(doc.deliveryDate, at(3, 31));
  EXPECT_EQ(doc.subject, "1. Abschlagsrechnung Rohbau Müller (kumuliert)");
  EXPECT_EQ(doc.buyerReference, "04011000-1");
  EXPECT_EQ(doc.retentionPercent, "5"_d);
  EXPECT_FALSE(doc.prepaidGross);
  // The whole-bill percentage has a field of its own on the document and does not appear among
  // doc.discounts, which therefore holds two entries, not three.
  EXPECT_EQ(doc.discountPercent, "2"_d);
  ASSERT_EQ(doc.lines.size(), 3u);
  EXPECT_EQ(doc.lines[2].oz, "02.0020");
  EXPECT_EQ(doc.lines[2].description, "Nachtragsposition");
  EXPECT_EQ(doc.lines[2].unitCode, "H87");
  EXPECT_EQ(doc.lines[2].quantity, "8"_d);
  EXPECT_EQ(doc.lines[2].price, "25"_d);
  EXPECT_EQ(doc.lines[2].taxKey, TaxKey::standard19);
  EXPECT_EQ(doc.lines[0].description, "");
  for (const DocLine& l : doc.lines) {
    EXPECT_EQ(l.kind, LineKind::item);
    EXPECT_FALSE(l.optional);
  }
  // The title percentage as it is; the fixed title amount as the share billed.
  EXPECT_EQ(
      doc.discounts,
      (std::vector<DocDiscount>{
          {.percent = "5"_d, .scopeOz = "01", .title = "Erdarbeiten"},
          {.scopeOz = "02", .title = "Rohbau", .amount = "250"_d, .agreedAmount = "1000"_d}}));
  // When less than the agreed amount is taken, the label names both figures.
  EXPECT_EQ(doc.discounts[1].label(),
            "Nachlass 250,00 € auf Titel 02 Rohbau (anteilig, vereinbart 1.000,00 €)");

  // The stored draft prices exactly as the billing model did.
  Invoice inv = books.toInvoice(doc);
  // The amounts are worked out again from the document's lines and discounts and must match those
  // of the first partial invoice billed directly.
  EXPECT_EQ(inv.type, InvoiceType::partialConstruction);
  EXPECT_EQ(inv.taxBasisTotal(), "2944"_d);
  EXPECT_EQ(inv.duePayable(), "3503.36"_d);
  expectEn16931(inv);

  // Finalised as AR-1, it is deducted from the next invoice, which bills
  // the rest of title 02 and takes its fixed discount in full.
  doc.number = "AR-1";
  doc.status = DocStatus::open;
  doc.finalizedAt = doc.date;
  // 46 + 149 = 195 completes the wall, and the 3 of the provisional position add 180. Title 02 is
  // then billed at 10,130, as in the test of later invoices above.
  project.measurements.push_back({.oz = "02.0010", .quantity = "149"_d, .date = at(4, 10)});
  project.measurements.push_back({.oz = "02.0030", .quantity = "3"_d, .date = at(4, 15)});
  SalesDoc next = books.billProject(project, nullptr, std::vector<SalesDoc>{doc}, {}, at(4, 30));
  EXPECT_EQ(next.subject, "2. Abschlagsrechnung Rohbau Müller (kumuliert)");
  EXPECT_EQ(next.prepaidGross, "3503.36"_d);
  EXPECT_EQ(next.precedingNumbers, (std::vector<std::string>{"AR-1"}));
  ASSERT_EQ(next.discounts.size(), 2u);
  EXPECT_EQ(next.discounts[1].amount, "1000"_d);
  Invoice nextInv = books.toInvoice(next);
  // The last line is 02.0030, which has no unit in the project record.
  EXPECT_EQ(nextInv.lines.back().unitCode, "C62");
  EXPECT_EQ(nextInv.taxBasisTotal(), "9671.40"_d);
  // The cumulative gross of 11,508.97 less the 3,503.36 of AR-1. This is also the figure the
  // earlier test enters by hand for AR-2.
  EXPECT_EQ(nextInv.duePayable(), "8005.61"_d);
  expectEn16931(nextInv);

  // The final invoice after both deducts everything billed so far.
  next.number = "AR-2";
  next.status = DocStatus::open;
  next.finalizedAt = next.date;
  // Nothing was measured since the last invoice, so the two amounts due, 3,503.36 and 8,005.61,
  // add up to the whole bill and leave 0.
  SalesDoc fin = books.billProject(project, nullptr, std::vector<SalesDoc>{doc, next}, {.isFinal = true}, at(5, 5));
  EXPECT_EQ(fin.type, DocType::finalInvoice);
  EXPECT_EQ(fin.subject, "Schlussrechnung Rohbau Müller");
  EXPECT_EQ(fin.prepaidGross, "11508.97"_d);
  Invoice finInv = books.toInvoice(fin);
  EXPECT_EQ(finInv.type, InvoiceType::finalConstruction);
  EXPECT_EQ(finInv.duePayable(), "0"_d);
  expectEn16931(finInv);

  // Only what the filter admits is billed: the draft sheet's 60 m³ as well.
  SalesDoc withDraft = books.billProject(
      project, nullptr, {}, {.include = [](const MeasurementRecord&) { return true; }}, at(3, 31));
  // 40 from the released sheet and 60 from the draft one.
  EXPECT_EQ(withDraft.lines[0].quantity, "100"_d);
  expectEn16931(books.toInvoice(withDraft));
}

TEST(BooksLvTest, FixedDiscountWithoutBilledScopeIsLeftOut) {
  Books books;
  Project project = fixtureProject();
  project.measurements = {{.oz = "01.0010", .quantity = "10"_d, .date = at(3, 1)}};
  // The percentage has to go, or the whole bill would carry both a percentage and the fixed 300.
  project.lvDiscountPercent.reset();
  project.lvDiscountAmount = "300"_d;
  SalesDoc doc = books.billProject(project, nullptr, {}, {}, at(3, 31));
  // Title 01 percent; nothing billed under 02; the whole-bill 300 on a
  // billed 200 of a basis of 16,000 gives 3.75.
  ASSERT_EQ(doc.discounts.size(), 2u);
  // Unlike a percentage, a fixed whole-bill discount is stored among doc.discounts, with an empty
  // scope, and discountPercent is then 0. The amount is 300 × 200 / 16,000.
  EXPECT_EQ(doc.discounts[1], (DocDiscount{.amount = "3.75"_d, .agreedAmount = "300"_d}));
  EXPECT_EQ(doc.discountPercent, "0"_d);
  expectEn16931(books.toInvoice(doc));
}

}  // namespace
}  // namespace korvane
