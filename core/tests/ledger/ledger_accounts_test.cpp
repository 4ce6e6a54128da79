#include "core/src/ledger/ledger_accounts.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(LedgerAccount, FullAndDefaultRoundTripInKeyOrder) {
  LedgerAccount full{.number = "1210",
                     .name = "Bank 2",
                     .kind = AccountKind::asset,
                     .function = AccountFunction::bank,
                     .vatRate = "19"_d,
                     .source = AccountSource::advisor,
                     .active = false};
  Json j = full.toJson();
  EXPECT_EQ(j.dump(),
            R"({"number":"1210","name":"Bank 2","kind":"asset","function":"bank","vatRate":"19",)"
            R"("source":"advisor","active":false})");
  EXPECT_EQ(LedgerAccount::fromJson(j), full);
  EXPECT_EQ(full.copy(), full);

  LedgerAccount plain{.number = "4900", .name = "Sonstiges"};
  EXPECT_EQ(plain.toJson().dump(),
            R"({"number":"4900","name":"Sonstiges","kind":"expense","source":"own"})");
  EXPECT_EQ(LedgerAccount::fromJson(plain.toJson()), plain);
}

TEST(LedgerAccount, LenientValues) {
  LedgerAccount a = LedgerAccount::fromJson(Json{{"number", 1200},
                                                 {"kind", "Aktiva"},
                                                 {"function", 3},
                                                 {"vatRate", "neunzehn"},
                                                 {"source", "bank"}});
  EXPECT_EQ(a.number, "1200");
  EXPECT_EQ(a.name, "");
  EXPECT_EQ(a.kind, AccountKind::expense);
  EXPECT_EQ(a.function, AccountFunction::none);
  EXPECT_FALSE(a.vatRate);
  EXPECT_EQ(a.source, AccountSource::own);
  EXPECT_TRUE(a.active);
  EXPECT_EQ(LedgerAccount::fromJson(Json{{"vatRate", 7}}).vatRate, "7"_d);
  EXPECT_THROW(LedgerAccount::fromJson(Json{{"name", 1}}), TypeError);
  EXPECT_THROW(LedgerAccount::fromJson(Json{{"active", "nein"}}), TypeError);
}

TEST(LedgerAccount, KindsAndCostCenters) {
  for (AccountKind k : {AccountKind::asset, AccountKind::equity, AccountKind::liability,
                        AccountKind::debtor, AccountKind::creditor})
    EXPECT_TRUE(isBalanceSheet(k)) << name(k);
  for (AccountKind k : {AccountKind::revenue, AccountKind::expense, AccountKind::statistical})
    EXPECT_FALSE(isBalanceSheet(k)) << name(k);
  EXPECT_EQ(label(AccountFunction::none), "");
  EXPECT_EQ(label(AccountSource::own), "eigenes");

  CostCenter c = CostCenter::fromJson(Json{{"number", 100}});
  EXPECT_EQ(c, (CostCenter{.number = "100", .name = ""}));
  CostCenter full{.number = "K1", .name = "Baustelle"};
  EXPECT_EQ(full.toJson().dump(), R"({"number":"K1","name":"Baustelle"})");
  EXPECT_EQ(CostCenter::fromJson(full.toJson()), full);
}

}  // namespace
}  // namespace korvane
