#include "core/src/staff/staff_inspections.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(InspectionItem, FullAndDefaultRoundTripInKeyOrder) {
  InspectionItem full;
  full.id = "i1";
  full.name = "Verteilung";
  full.location = "Keller";
  full.basis = "DGUV Vorschrift 4";
  full.note = "Schlüssel beim Hausmeister";
  full.intervalMonths = 24;
  full.lastDate = Date{2025, 3, 15};
  full.articleId = "a1";
  full.quantity = "2.5"_d;
  full.offerDocId = "d9";
  Json j = full.toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"i1","name":"Verteilung","location":"Keller","basis":"DGUV Vorschrift 4",)"
            R"("intervalMonths":24,"lastDate":"2025-03-15","articleId":"a1","quantity":"2.5",)"
            R"("note":"Schlüssel beim Hausmeister","offerDocId":"d9"})");
  EXPECT_EQ(InspectionItem::fromJson(j), full);

  InspectionItem def;
  def.id = "i2";
  Json d = def.toJson();
  EXPECT_EQ(d.dump(), R"({"id":"i2","name":"","location":"","basis":"DGUV Vorschrift 3",)"
                      R"("intervalMonths":12,"lastDate":null})");
  EXPECT_EQ(InspectionItem::fromJson(d), def);
}

TEST(InspectionItem, LenientValues) {
  InspectionItem i = InspectionItem::fromJson(Json::object());
  EXPECT_EQ(i.id.size(), 19u);
  EXPECT_EQ(i.basis, "DGUV Vorschrift 3");
  EXPECT_EQ(i.intervalMonths, 12);
  EXPECT_FALSE(i.lastDate);
  EXPECT_FALSE(i.quantity);

  i = InspectionItem::fromJson(
      Json{{"lastDate", "2025-02-30"}, {"quantity", "viel"}, {"intervalMonths", nullptr}});
  EXPECT_FALSE(i.lastDate);
  EXPECT_EQ(i.quantity, Decimal());
  EXPECT_EQ(i.intervalMonths, 12);
  EXPECT_EQ(InspectionItem::fromJson(Json{{"lastDate", "2025-03-05T14:30:00.000"}}).lastDate,
            (Date{2025, 3, 5}));
  EXPECT_EQ(InspectionItem::fromJson(Json{{"quantity", 3}}).quantity, "3"_d);
  EXPECT_FALSE(InspectionItem::fromJson(Json{{"lastDate", 20250305}}).lastDate);
}

TEST(InspectionItem, WrongTypesFail) {
  for (const Json& bad :
       {Json{{"id", 1}}, Json{{"name", 2}}, Json{{"basis", false}}, Json{{"articleId", 3}},
        Json{{"note", Json::array()}}, Json{{"offerDocId", 4}}, Json{{"intervalMonths", "12"}},
        Json{{"intervalMonths", 1.5}}, Json{{"intervalMonths", 1LL << 40}}})
    EXPECT_THROW(InspectionItem::fromJson(bad), TypeError) << bad.dump();
}

TEST(InspectionItem, NextDateCutsToTheMonthsLastDay) {
  struct Case {
    Date last;
    int months;
    Date next;
  };
  for (const Case& c :
       {Case{{2026, 1, 31}, 1, {2026, 2, 28}}, Case{{2025, 3, 15}, 12, {2026, 3, 15}},
        Case{{2024, 2, 29}, 12, {2025, 2, 28}}, Case{{2024, 2, 29}, 24, {2026, 2, 28}},
        Case{{2025, 8, 31}, 6, {2026, 2, 28}}, Case{{2025, 8, 31}, 0, {2025, 8, 31}}}) {
    InspectionItem i;
    i.lastDate = c.last;
    i.intervalMonths = c.months;
    EXPECT_EQ(i.nextDate(), c.next) << c.last.toIso() << " + " << c.months;
  }
  EXPECT_FALSE(InspectionItem().nextDate());
}

}  // namespace
}  // namespace korvane
