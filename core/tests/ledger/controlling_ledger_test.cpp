#include "core/src/ledger/controlling_ledger.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

TEST(BudgetPlan, JsonKeepsTheGroupOrderAndSkipsUnknownGroups) {
  BudgetPlan plan = BudgetPlan::fromJson(Json::parse(R"({
    "year": 2025,
    "values": {"rooms": ["100.50", 12, "0", "0", "0", "0", "0", "0", "0", "0", "0", "-1"],
               "gewinn": ["1"],
               "revenue": ["1000", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"]}})"));
  EXPECT_EQ(plan.year, 2025);
  ASSERT_EQ(plan.values.size(), 2u);
  EXPECT_EQ(plan.values[0].first, BwaGroup::rooms);
  EXPECT_EQ(plan.values[0].second[0], "100.5"_d);
  EXPECT_EQ(plan.values[0].second[1], Decimal(12));
  EXPECT_EQ(plan.values[1].first, BwaGroup::revenue);
  EXPECT_EQ(BudgetPlan::fromJson(plan.toJson()).toJson(), plan.toJson());
  EXPECT_EQ(plan.toJson().at("values").begin().key(), "rooms");

  BudgetPlan empty = BudgetPlan::fromJson(Json{{"year", 2026}});
  EXPECT_TRUE(empty.values.empty());
  EXPECT_EQ(empty.toJson().dump(), R"({"year":2026,"values":{}})");
}

TEST(BudgetPlan, UnreadablePlansFail) {
  for (const char* text :
       {R"({"values": {}})", R"({"year": "2025"})", R"({"year": 2025, "values": []})",
        R"({"year": 2025, "values": {"revenue": "1"}})",
        R"({"year": 2025, "values": {"revenue": ["eins"]}})"})
    EXPECT_ANY_THROW(BudgetPlan::fromJson(Json::parse(text))) << text;
}

}  // namespace
}  // namespace korvane
