#include "core/src/bank/bank_rules.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(BankRule, FullAndDefaultRoundTripInKeyOrder) {
  BankRule full{.id = "r1",
                .name = "Telefon",
                .counterpartyContains = "Telekom",
                .purposeContains = "Rechnung",
                .iban = "DE02 1203 0000 0000 2020 51",
                .direction = "out",
                .minAmount = "10"_d,
                .maxAmount = "65"_d,
                .kind = AllocationKind::expense,
                .account = "",
                .note = "monatlich",
                .enabled = false,
                .expenseCategory = ExpenseCategory::phone,
                .expenseTaxRate = "19"_d,
                .supplierName = "Telekom AG",
                .contactId = "c1"};
  Json j = full.toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"r1","name":"Telefon","counterpartyContains":"Telekom",)"
            R"("purposeContains":"Rechnung","iban":"DE02 1203 0000 0000 2020 51",)"
            R"("direction":"out","minAmount":"10","maxAmount":"65","kind":"expense",)"
            R"("account":"","note":"monatlich","enabled":false,"expenseCategory":"phone",)"
            R"("expenseTaxRate":"19","supplierName":"Telekom AG","contactId":"c1"})");
  EXPECT_EQ(BankRule::fromJson(j), full);

  BankRule def;
  def.id = "r2";
  EXPECT_EQ(def.toJson().dump(),
            R"({"id":"r2","name":"","counterpartyContains":"","purposeContains":"","iban":"",)"
            R"("direction":"any","kind":"fee","account":"","note":"","enabled":true})");
  EXPECT_EQ(BankRule::fromJson(def.toJson()), def);
}

TEST(BankRule, LenientAndStrictReading) {
  BankRule r = BankRule::fromJson(Json{{"kind", "gebühr"},
                                       {"expenseCategory", "food"},
                                       {"minAmount", 50},
                                       {"maxAmount", "viel"},
                                       {"expenseTaxRate", "7"},
                                       {"enabled", nullptr}});
  EXPECT_EQ(r.id.size(), 19u);
  EXPECT_EQ(r.kind, AllocationKind::fee);
  EXPECT_FALSE(r.expenseCategory);
  EXPECT_EQ(r.minAmount, "50"_d);
  EXPECT_FALSE(r.maxAmount);
  EXPECT_EQ(r.expenseTaxRate, "7"_d);
  EXPECT_TRUE(r.enabled);
  EXPECT_EQ(r.direction, "any");
  for (const Json& bad : {Json{{"id", 1}}, Json{{"name", 2}}, Json{{"enabled", "ja"}},
                          Json{{"contactId", 3}}, Json{{"iban", Json::array()}}})
    EXPECT_THROW(BankRule::fromJson(bad), TypeError) << bad.dump();
}

}  // namespace
}  // namespace korvane
