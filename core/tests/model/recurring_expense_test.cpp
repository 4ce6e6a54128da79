#include "core/src/model/recurring_expense.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

LocalDateTime at(const char* iso) { return LocalDateTime::parse(iso); }

RecurringExpense rent(const char* templateDate, const char* next, int months = 1) {
  RecurringExpense r;
  r.name = "Miete Halle";
  r.template_.date = at(templateDate);
  r.template_.supplierName = "Vermieter GmbH";
  r.template_.contactId = "c1";
  r.template_.projectId = "p1";
  r.template_.documentNumber = "RE-MIETE";
  r.template_.iban = "DE02120300000000202051";
  r.template_.lines = {{.net = "1000"_d, .category = ExpenseCategory::rent}};
  r.nextDate = at(next);
  r.intervalMonths = months;
  return r;
}

TEST(RecurringExpense, FullAndDefaultRoundTripInKeyOrder) {
  RecurringExpense r = rent("2025-01-31", "2025-03-31", 3);
  r.id = "r1";
  r.template_.id = "t1";
  r.endDate = at("2026-12-31");
  r.active = false;
  r.createdIds = {"e1", "e2"};
  Json j = r.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "template", "nextDate", "intervalMonths",
                                            "endDate", "active", "createdIds"}));
  EXPECT_EQ(j["nextDate"], "2025-03-31T00:00:00.000");
  EXPECT_EQ(j["endDate"], "2026-12-31T00:00:00.000");
  EXPECT_EQ(RecurringExpense::fromJson(j), r);

  RecurringExpense d = RecurringExpense::fromJson(
      Json{{"id", "r2"}, {"template", Expense{.id = "t2"}.toJson()}, {"nextDate", "2025-01-01"}});
  EXPECT_EQ(d.name, "");
  EXPECT_EQ(d.intervalMonths, 1);
  EXPECT_FALSE(d.endDate);
  EXPECT_TRUE(d.active);
  EXPECT_TRUE(d.createdIds.empty());
  Json dj = d.toJson();
  EXPECT_TRUE(dj["endDate"].is_null());
  EXPECT_EQ(dj["createdIds"], Json::array());
  EXPECT_EQ(RecurringExpense::fromJson(dj), d);
}

TEST(RecurringExpense, RequiredValuesAndTypes) {
  Json ok{{"id", "r"}, {"template", Expense{.id = "t"}.toJson()}, {"nextDate", "2025-01-01"}};
  for (const char* key : {"id", "template", "nextDate"}) {
    Json j = ok;
    j.erase(key);
    EXPECT_THROW(RecurringExpense::fromJson(j), TypeError) << key;
  }
  Json j = ok;
  j["template"] = "t";
  EXPECT_THROW(RecurringExpense::fromJson(j), TypeError);
  j = ok;
  j["createdIds"] = Json::array({1});
  EXPECT_THROW(RecurringExpense::fromJson(j), TypeError);
  j = ok;
  j["nextDate"] = "morgen";
  EXPECT_THROW(RecurringExpense::fromJson(j), FormatError);
}

TEST(RecurringExpense, IsDue) {
  RecurringExpense r = rent("2025-01-15", "2025-03-15");
  EXPECT_TRUE(r.isDue(at("2025-03-15")));
  EXPECT_TRUE(r.isDue(at("2025-03-20T08:00:00")));
  EXPECT_FALSE(r.isDue(at("2025-03-14T23:59:00")));
  r.endDate = at("2025-03-01");
  EXPECT_FALSE(r.isDue(at("2025-04-01")));
  r.endDate.reset();
  r.active = false;
  EXPECT_FALSE(r.isDue(at("2025-04-01")));
}

TEST(RecurringExpense, GenerateBuildsTheOccurrenceAndMovesOn) {
  RecurringExpense r = rent("2025-01-31", "2025-01-31");
  std::vector<std::string> dates;
  for (int i = 0; i < 4; ++i) {
    Expense e = r.generate();
    dates.push_back(e.date.toIso().substr(0, 10));
    EXPECT_EQ(e.dueDate, e.date);
    EXPECT_EQ(r.createdIds.back(), e.id);
  }
  EXPECT_EQ(dates,
            (std::vector<std::string>{"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30"}));
  EXPECT_EQ(r.nextDate, at("2025-05-31"));
  EXPECT_EQ(r.createdIds.size(), 4u);

  RecurringExpense q = rent("2025-11-15", "2025-11-15", 3);
  Expense e = q.generate();
  EXPECT_EQ(q.nextDate, at("2026-02-15"));
  EXPECT_EQ(e.documentNumber, "RE-MIETE-2025-11");
  EXPECT_EQ(e.note, "aus wiederkehrender Ausgabe „Miete Halle“");
  EXPECT_EQ(e.supplierName, "Vermieter GmbH");
  EXPECT_EQ(e.contactId, "c1");
  EXPECT_EQ(e.projectId, "p1");
  EXPECT_EQ(e.lines, q.template_.lines);
  EXPECT_EQ(e.iban, "");  // not taken over
  EXPECT_NE(e.id, q.template_.id);
}

TEST(RecurringExpense, GenerateNotesEndAndOddIntervals) {
  RecurringExpense r = rent("2025-01-31", "2025-03-31");
  r.endDate = at("2025-03-31");
  r.template_.documentNumber = "";
  r.template_.note = "Halle 2";
  Expense e = r.generate();
  EXPECT_FALSE(r.active);
  EXPECT_EQ(r.nextDate, at("2025-04-30"));
  EXPECT_EQ(e.documentNumber, "");
  EXPECT_EQ(e.note, "Halle 2 · aus wiederkehrender Ausgabe „Miete Halle“");

  // The template's time of day does not reach the next date.
  RecurringExpense t = rent("2025-01-10T14:00:00", "2025-01-10T14:00:00");
  t.generate();
  EXPECT_EQ(t.nextDate, at("2025-02-10"));

  // An interval of 0 from an outside record still moves on one month.
  RecurringExpense z = rent("2025-01-10", "2025-01-10", 0);
  z.generate();
  EXPECT_EQ(z.nextDate, at("2025-02-10"));
}

}  // namespace
}  // namespace korvane
