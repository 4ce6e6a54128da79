#include "core/src/measure/position_billing.h"

#include <gtest/gtest.h>

#include "core/tests/support/measure_project.h"

namespace korvane {
namespace {

using testing::BilledLine;
using testing::lvProject;
using testing::measured;
using testing::progressInvoice;
using testing::sheet;

class PositionBillingTest : public ::testing::Test {
 protected:
  Books books_;
  Project project_ = lvProject();
};

TEST_F(PositionBillingTest, WithoutInvoicesNothingIsBilledOrApproved) {
  MeasurementSheet draft = sheet("AB-001", SheetStatus::draft);
  MeasurementSheet released = sheet("AB-002");
  project_.sheets = {draft, released};
  project_.measurements = {measured("01.0010", 12), measured("01.0010", 3, draft.id),
                           measured("01.0010", "2.5"_d, released.id),
                           measured("01.0020", 1, "gone")};  // a sheet that no longer exists counts
  ProjectBillingState s = positionBilling(books_, project_, {});
  ASSERT_EQ(s.positions.size(), 3u);
  EXPECT_EQ(s.latestInvoice, nullptr);
  EXPECT_EQ(s.positions[0].measuredQuantity, "14.5"_d);
  EXPECT_EQ(s.positions[1].measuredQuantity, 1);
  for (const PositionBilling& p : s.positions) {
    EXPECT_EQ(p.billedQuantity, 0);
    EXPECT_EQ(p.billedUnitPrice, p.position->unitPrice);
    EXPECT_FALSE(p.approvedQuantity);
    EXPECT_FALSE(p.reviewedAmount);
  }
  EXPECT_EQ(s.cut(), 0);
  EXPECT_EQ(s.measured(), 195);
  EXPECT_EQ(s.contract(), 1500);  // the provisional position is not part of it
  EXPECT_EQ(s.open(), 1500);
}

TEST_F(PositionBillingTest, LatestInvoiceBillsAndTheNewestReviewApproves) {
  // Equal dates: the greater number is the latest, also where the digits grow.
  SalesDoc older = progressInvoice(project_, DocType::partialInvoice, "RE-24-9999", "2025-04-01",
                                   {{"01.0010", 40, 10}, {"02.0010", 2, 40}});
  SalesDoc latest = progressInvoice(project_, DocType::partialInvoice, "RE-24-10000", "2025-04-01",
                                    {{"01.0010", 60, 10},
                                     {"01.0020", 4, 50},
                                     {"01.0020", 5, 52},  // the later line of an OZ counts
                                     {"", 99, 1},
                                     {"02.0010", 3, 40}});
  DocLine text;
  text.kind = LineKind::text;
  text.oz = "01.0010";
  text.quantity = 1000;
  latest.lines.push_back(text);
  SalesDoc draft =
      progressInvoice(project_, DocType::finalInvoice, "", "2025-05-01", {{"01.0010", 100, 10}});
  std::vector<SalesDoc> docs{latest, older, draft};

  ProjectBillingState s = positionBilling(books_, project_, docs);
  ASSERT_NE(s.latestInvoice, nullptr);
  EXPECT_EQ(s.latestInvoice->number, "RE-24-10000");
  EXPECT_EQ(s.reviewedInvoice, nullptr);
  EXPECT_EQ(s.positions[0].billedQuantity, 60);
  EXPECT_EQ(s.positions[1].billedQuantity, 5);
  EXPECT_EQ(s.positions[1].billedUnitPrice, 52);
  EXPECT_EQ(s.billed(), 600 + 260 + 120);
  EXPECT_EQ(s.positions[1].openAmount(), 500 - 260);
  EXPECT_EQ(s.positions[2].openAmount(), 0);  // provisional

  // The review of the older invoice serves while the newest has none.
  InvoiceReview onOlder{.docId = older.id,
                        .lines = {{.oz = "01.0010", .quantity = 35, .reason = "Aufmaß"}}};
  project_.reviews = {onOlder};
  s = positionBilling(books_, project_, docs);
  EXPECT_EQ(s.reviewedInvoice->id, older.id);
  EXPECT_EQ(s.positions[0].reviewedAmount, 400);
  EXPECT_EQ(s.positions[0].approvedQuantity, 35);
  EXPECT_EQ(s.positions[0].approvedUnitPrice, 10);
  EXPECT_EQ(s.positions[0].cutAmount(), 50);
  EXPECT_EQ(s.positions[0].reason, "Aufmaß");
  EXPECT_EQ(s.positions[2].approvedQuantity, 2);  // not listed: approved as billed
  EXPECT_EQ(s.positions[2].cutAmount(), 0);
  EXPECT_EQ(s.positions[1].reviewedAmount, 0);  // the older invoice has no line of it
  EXPECT_FALSE(s.positions[1].approvedQuantity);

  // A newer review wins; a line without price approves at the invoiced
  // price, and one for a position the invoice does not bill cuts below zero.
  InvoiceReview onLatest{.docId = latest.id,
                         .lines = {{.oz = "01.0020", .quantity = 4},
                                   {.oz = "01.0010", .quantity = 60, .unitPrice = 9}}};
  project_.reviews = {onOlder, onLatest};
  Project other = project_;
  other.positions.push_back({.oz = "03.0010", .unitPrice = 7});
  other.reviews[1].lines.push_back({.oz = "03.0010", .quantity = 2});
  s = positionBilling(books_, other, docs);
  EXPECT_EQ(s.reviewedInvoice->id, latest.id);
  EXPECT_EQ(s.positions[1].approvedAmount(), 208);
  EXPECT_EQ(s.positions[1].cutAmount(), 52);
  EXPECT_EQ(s.positions[0].approvedAmount(), 540);
  EXPECT_EQ(s.positions[3].reviewedAmount, 0);
  EXPECT_EQ(s.positions[3].approvedAmount(), 14);
  EXPECT_EQ(s.positions[3].cutAmount(), -14);
  EXPECT_EQ(s.cut(), 60 + 52 - 14);
  EXPECT_EQ(s.cutCount(), 3);
  EXPECT_EQ(s.approved(), 540 + 208 + 120 + 14);
}

TEST_F(PositionBillingTest, InvoicedGrossCountsCreditNotesAndLeavesCancellationsOut) {
  SalesDoc a = progressInvoice(project_, DocType::partialInvoice, "AR-1", "2025-04-01",
                               {{"01.0010", 10, 10}});
  Payment paid{.date = a.date, .amount = 50};
  a.payments.push_back(paid);
  SalesDoc cancelled = progressInvoice(project_, DocType::partialInvoice, "AR-2", "2025-04-02",
                                       {{"01.0010", 20, 10}});
  cancelled.status = DocStatus::cancelled;
  SalesDoc storno = progressInvoice(project_, DocType::cancellation, "ST-1", "2025-04-03",
                                    {{"01.0010", -20, 10}});
  storno.cancelsId = cancelled.id;
  SalesDoc credit =
      progressInvoice(project_, DocType::creditNote, "GS-1", "2025-04-04", {{"01.0010", 1, 10}});
  SalesDoc elsewhere =
      progressInvoice(Project{}, DocType::invoice, "RE-9", "2025-04-04", {{"x", 1, 999}});
  std::vector<SalesDoc> docs{a, cancelled, storno, credit, elsewhere};
  ProjectBillingState s = positionBilling(books_, project_, docs);
  EXPECT_EQ(s.invoicedGross, "119"_d - "11.9"_d);
  EXPECT_EQ(s.paidTotal, 50);
  EXPECT_EQ(s.latestInvoice->number, "AR-1");
}

}  // namespace
}  // namespace korvane
