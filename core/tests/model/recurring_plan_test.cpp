#include "core/src/model/recurring_plan.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

LocalDateTime planAt(int y, int m, int d, int h = 0, int mi = 0) {
  return LocalDateTime(Date{y, m, d}, h, mi);
}

RecurringPlan monthly(LocalDateTime templateDate, LocalDateTime next) {
  RecurringPlan p;
  p.name = "Wartung Heizung";
  p.template_.type = DocType::invoice;
  p.template_.date = templateDate;
  p.template_.buyerName = "Hausverwaltung Lind";
  p.template_.lines = {DocLine{.name = "Wartung", .price = "120"_d}};
  p.nextDate = next;
  return p;
}

TEST(RecurringPlan, MonthEndsStayMonthEnds) {
  RecurringPlan p = monthly(planAt(2025, 1, 31, 9, 15), planAt(2025, 1, 31));
  std::vector<LocalDateTime> dates;
  for (int i = 0; i < 4; ++i) dates.push_back(p.generate().date);
  EXPECT_EQ(dates, (std::vector<LocalDateTime>{planAt(2025, 1, 31), planAt(2025, 2, 28), planAt(2025, 3, 31),
                                               planAt(2025, 4, 30)}));
  EXPECT_EQ(p.nextDate, planAt(2025, 5, 31));

  RecurringPlan mid = monthly(planAt(2024, 1, 15), planAt(2024, 1, 15));
  EXPECT_EQ(mid._step(planAt(2024, 2, 15, 18, 30), 1), planAt(2024, 3, 15));  // time of day dropped
  EXPECT_EQ(mid._step(planAt(2024, 1, 15), -1), planAt(2023, 12, 15));
  RecurringPlan leap = monthly(planAt(2024, 1, 31), planAt(2024, 1, 31));
  EXPECT_EQ(leap._step(planAt(2024, 1, 31), 1), planAt(2024, 2, 29));
  leap.intervalMonths = 12;
  EXPECT_EQ(leap._step(planAt(2024, 2, 29), 1), planAt(2025, 2, 28));
}

TEST(RecurringPlan, ServicePeriodInAdvanceAndInArrears) {
  RecurringPlan p = monthly(planAt(2025, 1, 31), planAt(2025, 1, 31));
  SalesDoc d = p.generate();
  EXPECT_EQ(d.periodStart, planAt(2025, 1, 31));
  EXPECT_EQ(d.periodEnd, planAt(2025, 2, 27));

  RecurringPlan q = monthly(planAt(2025, 1, 31), planAt(2025, 1, 31));
  q.periodInAdvance = false;
  SalesDoc e = q.generate();
  EXPECT_EQ(e.periodStart, planAt(2024, 12, 31));
  EXPECT_EQ(e.periodEnd, planAt(2025, 1, 30));
}

TEST(RecurringPlan, DayIntervalsWinOverMonths) {
  RecurringPlan p = monthly(planAt(2025, 3, 3), planAt(2025, 3, 3));
  p.intervalDays = 14;
  p.intervalMonths = 3;
  EXPECT_EQ(p.intervalLabel(), "alle 2 Wochen");
  p.generate();
  EXPECT_EQ(p.nextDate, planAt(2025, 3, 17));

  const std::tuple<std::int64_t, std::int64_t, const char*> labels[] = {
      {7, 1, "wöchentlich"},    {10, 1, "alle 10 Tage"},   {1, 12, "täglich"},
      {0, 1, "monatlich"},      {0, 2, "alle 2 Monate"},   {0, 3, "quartalsweise"},
      {0, 4, "alle 4 Monate"},  {0, 6, "halbjährlich"},    {0, 12, "jährlich"},
      {-1, 24, "alle 2 Jahre"}, {0, 36, "alle 3 Jahre"},   {0, 48, "alle 4 Jahre"},
      {0, 60, "alle 5 Jahre"},  {0, 18, "alle 18 Monate"},
  };
  for (const auto& [days, months, text] : labels) {
    p.intervalDays = days;
    p.intervalMonths = months;
    EXPECT_EQ(p.intervalLabel(), text);
  }
}

TEST(RecurringPlan, DueDateKeepsTheTemplatesCalendarDays) {
  RecurringPlan p = monthly(planAt(2025, 3, 20, 10), planAt(2025, 5, 2));
  // 29 days and 23 hours on the clock, but 30 calendar days.
  p.template_.dueDate = planAt(2025, 4, 19, 9);
  EXPECT_EQ(p.generate().dueDate, planAt(2025, 6, 1));
  EXPECT_EQ(p.generate().dueDate, planAt(2025, 7, 2));

  p.template_.dueDate = planAt(2025, 3, 10);  // before the document date
  EXPECT_EQ(p.generate().dueDate, planAt(2025, 7, 16));

  p.template_.dueDate.reset();
  EXPECT_EQ(p.generate().dueDate, std::nullopt);
}

TEST(RecurringPlan, GeneratedDraft) {
  RecurringPlan p = monthly(planAt(2025, 1, 10), planAt(2025, 2, 10));
  p.template_.id = "tpl";
  p.template_.sourceDocId = "old";
  p.template_.deliveryDate = planAt(2025, 1, 9);
  p.template_.number = "RE-1";
  SalesDoc d = p.generate();
  EXPECT_NE(d.id, "tpl");
  EXPECT_EQ(d.type, DocType::invoice);
  EXPECT_EQ(d.status, DocStatus::draft);
  EXPECT_EQ(d.number, std::nullopt);
  EXPECT_EQ(d.sourceDocId, std::nullopt);
  EXPECT_EQ(d.deliveryDate, std::nullopt);
  EXPECT_EQ(d.internalNote, "Aus wiederkehrender Rechnung „Wartung Heizung“");
  EXPECT_EQ(d.subject, "Wartung Heizung, Leistungszeitraum {Zeitraum}");
  EXPECT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(p.createdDocIds, std::vector<std::string>{d.id});
  EXPECT_EQ(p.template_.id, "tpl");  // the template stays as it was

  p.template_.subject = "Wartungsvertrag 2025";
  EXPECT_EQ(p.generate().subject, "Wartungsvertrag 2025");
  EXPECT_EQ(p.createdDocIds.size(), 2u);
}

TEST(RecurringPlan, IsDueComparesCalendarDays) {
  LocalDateTime morning = planAt(2025, 3, 1, 8);
  RecurringPlan p = monthly(planAt(2025, 1, 1), planAt(2025, 3, 1));
  EXPECT_TRUE(p.isDue(morning));
  p.nextDate = planAt(2025, 3, 1, 23);  // later today on the clock, still today
  EXPECT_TRUE(p.isDue(morning));
  p.nextDate = planAt(2025, 3, 2);
  EXPECT_FALSE(p.isDue(morning));
  p.nextDate = planAt(2025, 2, 1);
  EXPECT_TRUE(p.isDue(morning));  // fell behind: still due

  p.nextDate = planAt(2025, 3, 1, 10);
  p.endDate = planAt(2025, 3, 1);  // ends on that very day
  EXPECT_TRUE(p.isDue(morning));
  p.endDate = planAt(2025, 2, 28, 23, 59);
  EXPECT_FALSE(p.isDue(morning));
  p.endDate.reset();
  p.active = false;
  EXPECT_FALSE(p.isDue(morning));
}

TEST(RecurringPlan, EndDateSwitchesThePlanOff) {
  RecurringPlan p = monthly(planAt(2025, 1, 1), planAt(2025, 3, 1));
  p.endDate = planAt(2025, 3, 15);
  ASSERT_TRUE(p.isDue(planAt(2025, 3, 1)));
  SalesDoc march = p.generate();
  EXPECT_EQ(march.date, planAt(2025, 3, 1));
  EXPECT_EQ(p.nextDate, planAt(2025, 4, 1));
  EXPECT_FALSE(p.active);
  for (auto now : {planAt(2025, 3, 1), planAt(2025, 4, 1), planAt(2030, 1, 1)}) EXPECT_FALSE(p.isDue(now));
}

TEST(RecurringPlan, JsonRoundTrip) {
  RecurringPlan full = monthly(planAt(2025, 1, 31), planAt(2025, 2, 28));
  full.id = "rp1";
  full.endDate = planAt(2026, 12, 31);
  full.intervalMonths = 3;
  full.active = false;
  full.periodInAdvance = false;
  full.autoFinalize = true;
  full.createdDocIds = {"d1", "d2"};
  full.intervalDays = 10;
  full.autoSend = true;
  Json j = full.toJson();
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"id", "name", "template", "nextDate", "endDate",
                                      "intervalMonths", "active", "periodInAdvance", "autoFinalize",
                                      "createdDocIds", "intervalDays", "autoSend"}));
  EXPECT_EQ(RecurringPlan::fromJson(Json::parse(j.dump())), full);

  RecurringPlan plain = monthly(planAt(2025, 1, 1), planAt(2025, 1, 1));
  Json k = plain.toJson();
  EXPECT_TRUE(k["endDate"].is_null());
  EXPECT_EQ(RecurringPlan::fromJson(k), plain);

  Json minimal = {
      {"id", "rp2"}, {"template", plain.template_.toJson()}, {"nextDate", "2025-01-01"}};
  RecurringPlan m = RecurringPlan::fromJson(minimal);
  EXPECT_EQ(m.name, "");
  EXPECT_EQ(m.intervalMonths, 1);
  EXPECT_EQ(m.intervalDays, 0);
  EXPECT_TRUE(m.active && m.periodInAdvance);
  EXPECT_FALSE(m.autoFinalize || m.autoSend);

  for (const char* key : {"id", "template", "nextDate"}) {
    Json broken = minimal;
    broken.erase(key);
    EXPECT_THROW(RecurringPlan::fromJson(broken), TypeError) << key;
  }
  Json wrong = minimal;
  wrong["active"] = "ja";
  EXPECT_THROW(RecurringPlan::fromJson(wrong), TypeError);
}

}  // namespace
}  // namespace korvane
