#include "core/src/sales/dunning.h"

#include <gtest/gtest.h>

#include "core/tests/support/checked_invoice.h"

namespace korvane {
namespace {

LocalDateTime dunningDay(int month, int day, int hour = 0) {
  return LocalDateTime(Date{2025, month, day}, hour);
}

// A finalised invoice of 100.00 gross (84.03 net) due on the given day.
SalesDoc dueOn(int month, int day) {
  SalesDoc d;
  d.type = DocType::invoice;
  d.status = DocStatus::open;
  d.number = "RE-25-" + std::to_string(month * 100 + day);
  d.date = dunningDay(2, 1);
  d.finalizedAt = dunningDay(2, 1);
  d.dueDate = dunningDay(month, day, 12);
  DocLine l;
  l.name = "Leistung";
  l.price = "84.03"_d;
  d.lines = {l};
  return d;
}

struct DunningTest : ::testing::Test {
  Books books;
  DunningBooks dunning{books};

  // The proposals for `docs`, each of whose invoices is checked on the way.
  std::vector<DunningProposal> proposals(
      const std::vector<SalesDoc>& docs, const LocalDateTime& today,
      std::source_location where = std::source_location::current()) {
    testing::expectEn16931(books, docs, where);
    return dunning.dunningProposals(docs, today);
  }
};

TEST_F(DunningTest, FirstReminderAfterTheDueDate) {
  SalesDoc inv = dueOn(3, 1);
  ASSERT_EQ(books.openOf(inv), "100"_d);
  auto p = proposals({inv}, dunningDay(3, 15, 16));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].next.level, 1);
  EXPECT_EQ(p[0].next.fee, "0"_d);
  EXPECT_EQ(p[0].next.date, dunningDay(3, 15));
  EXPECT_EQ(p[0].next.dueDate->date(), (Date{2025, 3, 29}));
  EXPECT_EQ(p[0].daysOverdue, 14);
  EXPECT_EQ(p[0].open, "100"_d);
  EXPECT_FALSE(p[0].exhausted());
  EXPECT_TRUE(proposals({inv}, dunningDay(3, 1, 23)).empty());
}

TEST_F(DunningTest, NextLevelOnlyAfterTheLastDeadline) {
  SalesDoc inv = dueOn(3, 1);
  inv.reminders.push_back({1, dunningDay(3, 15), "0"_d, dunningDay(3, 29)});
  EXPECT_TRUE(proposals({inv}, dunningDay(3, 29, 18)).empty());
  auto p = proposals({inv}, dunningDay(3, 30));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].next.level, 2);
  EXPECT_EQ(p[0].next.fee, "5"_d);
}

TEST_F(DunningTest, AfterTheFinalReminderTheLevelStaysThree) {
  SalesDoc inv = dueOn(3, 1);
  for (int level = 1; level <= 3; ++level)
    inv.reminders.push_back({level, dunningDay(3, level), Decimal(), dunningDay(3, level + 1)});
  ReminderEntry next = books.nextReminder(inv, dunningDay(4, 1));
  EXPECT_EQ(next.level, 3);
  EXPECT_EQ(next.fee, "10"_d);
  auto p = proposals({inv}, dunningDay(4, 1));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].exhausted());
  books.company.reminderFee3 = "zehn";
  EXPECT_THROW(books.nextReminder(inv), FormatError);
}

TEST_F(DunningTest, OnlyOverdueOpenItemsSortedByDueDate) {
  SalesDoc paid = dueOn(3, 2);
  Payment p;
  p.date = dunningDay(3, 2);
  p.amount = 100;
  paid.payments = {p};
  SalesDoc draft = dueOn(3, 4);
  draft.finalizedAt.reset();
  draft.status = DocStatus::draft;
  SalesDoc noDue = dueOn(3, 6);
  noDue.dueDate.reset();
  SalesDoc cancelled = dueOn(3, 7);
  cancelled.status = DocStatus::cancelled;
  auto props =
      proposals({dueOn(3, 5), paid, dueOn(3, 1), draft, noDue, cancelled, dueOn(3, 3)}, dunningDay(4, 1));
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[0].doc.number, "RE-25-301");
  EXPECT_EQ(props[1].doc.number, "RE-25-303");
  EXPECT_EQ(props[2].doc.number, "RE-25-305");
}

TEST_F(DunningTest, DefaultInterest) {
  EXPECT_EQ(Books::defaultInterest("1000"_d, "3.62"_d, 30, false), "10.37"_d);
  EXPECT_EQ(Books::defaultInterest("1000"_d, "3.62"_d, 30, true), "7.08"_d);
  EXPECT_EQ(Books::defaultInterest("0"_d, "3.62"_d, 30, true), "0"_d);
}

TEST_F(DunningTest, ReminderTexts) {
  books.company.reminderTexts["2"] = "   ";
  books.company.reminderTexts["3"] = "Letzte Mahnung: {Rechnungen} bis {Frist}.";
  EXPECT_TRUE(dunning.reminderText(2).starts_with(
      "Sehr geehrte Damen und Herren,\ntrotz unserer Zahlungserinnerung ist {Rechnungen}"));
  EXPECT_EQ(dunning.reminderText(3), "Letzte Mahnung: {Rechnungen} bis {Frist}.");
  EXPECT_EQ(dunning.reminderText(0), dunning.reminderText(1));
  EXPECT_TRUE(dunning.reminderText(7).ends_with("gerichtliche Schritte einleiten."));
  EXPECT_TRUE(dunning.reminderText(1).ends_with("Wir bitten um Zahlung bis zum {Frist}."));
}

}  // namespace
}  // namespace korvane
