#include "core/src/ledger/assets.h"

#include <gtest/gtest.h>

#include "core/tests/support/json_keys.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

LocalDateTime on(int y, int m, int d) { return LocalDateTime(Date{y, m, d}); }

FixedAsset asset(DepreciationMethod method, const char* cost, LocalDateTime acquired,
                 int months = 36) {
  return FixedAsset{.number = "1000",
                    .name = "Rüttelplatte",
                    .acquired = acquired,
                    .cost = Decimal::parse(cost),
                    .usefulLifeMonths = months,
                    .method = method};
}

TEST(FixedAssetSchedule, LinearOverTheUsefulLife) {
  FixedAsset a = asset(DepreciationMethod::linear, "1000", on(2024, 3, 15));
  auto s = a.schedule();
  ASSERT_EQ(s.size(), 36u);
  EXPECT_EQ(s.begin()->first, monthIndex(Date{2024, 3, 1}));
  EXPECT_EQ(s.at(monthIndex(Date{2027, 1, 1})), "27.78"_d);
  EXPECT_EQ(s.rbegin()->first, monthIndex(Date{2027, 2, 1}));
  EXPECT_EQ(s.rbegin()->second, "27.70"_d);
  Decimal total;
  for (const auto& [m, v] : s) total += v;
  EXPECT_EQ(total, "1000"_d);
  EXPECT_EQ(a.depreciation(on(2024, 1, 1), on(2025, 1, 1)), "277.80"_d);
  EXPECT_EQ(a.bookValue(on(2025, 1, 1)), "722.20"_d);
  EXPECT_EQ(a.bookValue(on(2024, 3, 31)), "1000"_d);  // the month itself not yet
  EXPECT_EQ(a.bookValue(on(2027, 3, 1)), "0"_d);
  EXPECT_EQ(a.depreciation(on(2027, 1, 1), on(2028, 1, 1)), "55.48"_d);
  // The end on the first of a month leaves that month out, on the second not.
  EXPECT_EQ(a.depreciation(on(2024, 3, 1), on(2024, 5, 1)), "55.56"_d);
  EXPECT_EQ(a.depreciation(on(2024, 3, 1), on(2024, 5, 2)), "83.34"_d);
  EXPECT_EQ(a.depreciation(on(2024, 5, 1), on(2024, 5, 1)), "0"_d);
  // A useful life of zero or less is one month.
  FixedAsset once = asset(DepreciationMethod::linear, "500", on(2024, 6, 3), 0);
  EXPECT_EQ(once.schedule(),
            (std::map<std::int64_t, Decimal>{{monthIndex(Date{2024, 6, 1}), "500"_d}}));
  EXPECT_EQ(once.depreciation(on(2024, 1, 1), on(2025, 1, 1)), "500"_d);
}

TEST(FixedAssetSchedule, LowValuePoolAndNone) {
  FixedAsset gwg = asset(DepreciationMethod::gwg, "750", on(2024, 10, 20));
  EXPECT_EQ(gwg.schedule(),
            (std::map<std::int64_t, Decimal>{{monthIndex(Date{2024, 10, 1}), "750"_d}}));
  EXPECT_EQ(gwg.bookValue(on(2024, 10, 1)), "750"_d);
  EXPECT_EQ(gwg.bookValue(on(2024, 10, 31)), "750"_d);
  EXPECT_EQ(gwg.bookValue(on(2024, 11, 1)), "0"_d);

  FixedAsset pool = asset(DepreciationMethod::pool, "1000", on(2024, 12, 28));
  for (int year = 2024; year <= 2028; ++year) {
    EXPECT_EQ(pool.depreciation(on(year, 1, 1), on(year + 1, 1, 1)), "200"_d) << year;
    EXPECT_EQ(pool.schedule().at(monthIndex(Date{year, 1, 1})), "16.67"_d);
    EXPECT_EQ(pool.schedule().at(monthIndex(Date{year, 12, 1})), "16.63"_d);
  }
  EXPECT_EQ(pool.schedule().size(), 60u);
  EXPECT_EQ(pool.bookValue(on(2025, 1, 1)), "800"_d);

  FixedAsset none = asset(DepreciationMethod::none, "1000", on(2024, 1, 1));
  EXPECT_TRUE(none.schedule().empty());
  EXPECT_EQ(none.depreciation(on(2024, 1, 1), on(2030, 1, 1)), "0"_d);
  EXPECT_EQ(none.bookValue(on(2029, 5, 1)), "1000"_d);
  none.disposed = on(2029, 6, 1);
  EXPECT_EQ(none.bookValue(on(2029, 6, 1)), "0"_d);
}

TEST(FixedAssetSchedule, Disposal) {
  FixedAsset a = asset(DepreciationMethod::linear, "1200", on(2024, 1, 5), 12);
  a.disposed = LocalDateTime(Date{2024, 6, 10}, 12);
  auto s = a.schedule();
  ASSERT_EQ(s.size(), 6u);  // June still, July no more
  EXPECT_EQ(s.rbegin()->first, monthIndex(Date{2024, 6, 1}));
  EXPECT_EQ(a.depreciation(on(2024, 1, 1), on(2025, 1, 1)), "600"_d);
  EXPECT_EQ(a.bookValue(on(2024, 6, 10)), "700"_d);  // midnight is before noon
  EXPECT_EQ(a.bookValue(LocalDateTime(Date{2024, 6, 10}, 12)), "0"_d);
  EXPECT_EQ(a.bookValue(on(2024, 7, 1)), "0"_d);

  FixedAsset pool = asset(DepreciationMethod::pool, "1000", on(2024, 3, 1));
  pool.disposed = on(2024, 9, 1);
  EXPECT_EQ(pool.schedule().size(), 60u);
  EXPECT_EQ(pool.bookValue(on(2025, 1, 1)), "800"_d);

  FixedAsset gwg = asset(DepreciationMethod::gwg, "300", on(2024, 5, 1));
  gwg.disposed = on(2024, 4, 1);  // before its month: nothing left to write off
  EXPECT_TRUE(gwg.schedule().empty());
}

TEST(FixedAssetSuggest, GwgLimitAndNumbers) {
  EXPECT_EQ(FixedAsset::suggest("800"_d), DepreciationMethod::gwg);
  EXPECT_EQ(FixedAsset::suggest("800.01"_d), DepreciationMethod::linear);
  EXPECT_EQ(FixedAsset::gwgLimit, "800"_d);
  auto numbered = [](std::vector<const char*> numbers) {
    std::vector<FixedAsset> out;
    for (const char* n : numbers) out.push_back(FixedAsset{.number = n});
    return out;
  };
  EXPECT_EQ(nextAssetNumber(numbered({"1000", "A-7", "1012"})), "1013");
  EXPECT_EQ(nextAssetNumber(numbered({"5", "17"})), "1000");
  EXPECT_EQ(nextAssetNumber({}), "1000");
}

TEST(FixedAssetJson, RoundTripDefaultsAndRefusals) {
  FixedAsset full = asset(DepreciationMethod::pool, "1234.5", on(2024, 3, 15));
  full.id = "a1";
  full.account = "0480";
  full.expenseId = "x1";
  full.disposed = on(2026, 1, 31);
  full.note = "Lager";
  Json j = full.toJson();
  EXPECT_EQ(testing::keysOf(j), (std::vector<std::string>{
                                    "id", "number", "name", "acquired", "cost", "usefulLifeMonths",
                                    "method", "account", "expenseId", "disposed", "note"}));
  EXPECT_EQ(j["cost"], "1234.5");
  EXPECT_EQ(j["method"], "pool");
  EXPECT_EQ(FixedAsset::fromJson(Json::parse(j.dump())), full);

  FixedAsset plain =
      FixedAsset::fromJson({{"id", "a2"}, {"acquired", "2024-01-01"}, {"method", "degressiv"}});
  EXPECT_EQ(plain.number, "");
  EXPECT_EQ(plain.cost, "0"_d);
  EXPECT_EQ(plain.usefulLifeMonths, 36);
  EXPECT_EQ(plain.method, DepreciationMethod::linear);
  EXPECT_FALSE(plain.expenseId);
  EXPECT_FALSE(plain.disposed);
  Json nulls = j;
  nulls["expenseId"] = nullptr;
  nulls["disposed"] = nullptr;
  EXPECT_FALSE(FixedAsset::fromJson(nulls).disposed);

  const Json base = {{"id", "a3"}, {"acquired", "2024-01-01"}};
  const std::pair<const char*, Json> bad[] = {
      {"id", nullptr},         {"id", 5},        {"acquired", nullptr},
      {"acquired", "gestern"}, {"cost", 100},    {"cost", "hundert"},
      {"disposed", "bald"},    {"expenseId", 7}, {"usefulLifeMonths", "36"},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    Json x = base;
    x[key] = value;
    EXPECT_ANY_THROW(FixedAsset::fromJson(x));
  }
  EXPECT_EQ(label(DepreciationMethod::gwg), "GWG, sofort (§ 6 Abs. 2 EStG)");
}

}  // namespace
}  // namespace korvane
