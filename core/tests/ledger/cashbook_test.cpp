#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/ledger/cashbook.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

LocalDateTime at(int month, int day, int hour = 9) {
  return LocalDateTime(Date{2025, month, day}, hour);
}

CashEntry fullEntry() {
  return CashEntry{.id = "e2",
                   .number = 2,
                   .date = LocalDateTime(Date{2025, 3, 4}, 15, 30, 12, 250'000),
                   .amount = "-23.80"_d,
                   .kind = CashKind::expense,
                   .text = "Schrauben",
                   .receiptNumber = "B-17",
                   .docId = "d1",
                   .expenseId = "x1",
                   .taxRate = "19"_d,
                   .category = ExpenseCategory::material,
                   .reversesId = "e0",
                   .reversedById = "e3",
                   .createdAt = at(3, 4, 16)};
}

TEST(CashEntryTest, JsonRoundTrip) {
  CashEntry full = fullEntry();
  Json j = full.toJson();
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"id", "number", "date", "amount", "kind", "text",
                                      "receiptNumber", "docId", "expenseId", "taxRate", "category",
                                      "reversesId", "reversedById", "createdAt"}));
  EXPECT_EQ(j["date"], "2025-03-04T15:30:12.250");
  EXPECT_EQ(j["amount"], "-23.8");
  EXPECT_EQ(j["kind"], "expense");
  EXPECT_EQ(j["taxRate"], "19");
  EXPECT_EQ(j["category"], "material");
  EXPECT_EQ(CashEntry::fromJson(Json::parse(j.dump())), full);

  CashEntry plain{.id = "e1",
                  .number = 1,
                  .date = at(3, 1),
                  .amount = "50"_d,
                  .kind = CashKind::privateIn,
                  .createdAt = at(3, 1)};
  Json k = plain.toJson();
  EXPECT_EQ(k.size(), 14u);
  for (const char* key :
       {"docId", "expenseId", "taxRate", "category", "reversesId", "reversedById"})
    EXPECT_TRUE(k[key].is_null()) << key;
  EXPECT_EQ(CashEntry::fromJson(k), plain);
}

TEST(CashEntryTest, ReadingDefaultsAndRefusals) {
  Json minimal = {
      {"id", "e1"}, {"number", 1}, {"date", "2025-03-01"}, {"kind", "income"}, {"taxRate", 7}};
  LocalDateTime before = LocalDateTime::now();
  CashEntry e = CashEntry::fromJson(minimal);
  EXPECT_EQ(e.amount, "0"_d);
  EXPECT_EQ(e.date, at(3, 1, 0));
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(e.receiptNumber, "");
  EXPECT_EQ(e.taxRate, "7"_d);  // a JSON number is read as well
  EXPECT_FALSE(e.category);
  EXPECT_FALSE(e.docId);
  EXPECT_FALSE(before > e.createdAt);

  auto with = [&](const char* key, Json value) {
    Json j = minimal;
    if (value.is_discarded())
      j.erase(key);
    else
      j[key] = std::move(value);
    return j;
  };
  const Json gone = Json::value_t::discarded;
  const std::pair<const char*, Json> bad[] = {
      {"id", gone},    {"id", 5},        {"number", gone},   {"number", "1"},
      {"number", 1.5}, {"date", gone},   {"date", 20250301}, {"date", "1.3.2025"},
      {"kind", gone},  {"kind", "gift"}, {"amount", "zehn"}, {"category", "luxury"},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    EXPECT_ANY_THROW(CashEntry::fromJson(with(key, value)));
  }
}

TEST(CashEntryTest, NetOfTheTaxRate) {
  struct Case {
    const char* amount;
    std::optional<Decimal> rate;
    const char* net;
  };
  const Case cases[] = {
      {"119", "19"_d, "100"},
      {"-119", "19"_d, "-100"},
      {"119", std::nullopt, "119"},
      {"107", "0"_d, "107"},
      {"100", "7"_d, "93.46"},
      {"-0.01", "19"_d, "-0.01"},
      // 1.07 / 1.19 = 0.8991596638..., cut after ten places, then to cents.
      {"1.07", "19"_d, "0.90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    CashEntry e{.amount = Decimal::parse(c.amount), .taxRate = c.rate};
    EXPECT_EQ(e.net(), Decimal::parse(c.net));
  }
}

TEST(CashKindTest, LabelsSignsAndManualKinds) {
  EXPECT_EQ(label(CashKind::income), "Sonstige Einnahme (Barverkauf)");
  EXPECT_EQ(label(CashKind::transitOut), "Geldtransit: zur Bank");
  EXPECT_EQ(name(CashKind::privateOut), "privateOut");
  EXPECT_EQ(cashKindFromName("difference"), CashKind::difference);
  std::vector<int> signs;
  for (const auto& k : kCashKinds) signs.push_back(sign(k.value));
  EXPECT_EQ(signs, (std::vector<int>{1, -1, 1, -1, 1, -1, 1, -1, 0, 0}));
  ASSERT_EQ(kManualCashKinds.size(), 8u);
  EXPECT_EQ(kManualCashKinds.front(), CashKind::sale);
  EXPECT_EQ(kManualCashKinds.back(), CashKind::transitOut);
}

TEST(CashBookTest, JsonRoundTripAndDefaults) {
  CashEntry first{.id = "e1",
                  .number = 1,
                  .date = at(3, 1),
                  .amount = "200"_d,
                  .kind = CashKind::transitIn,
                  .text = "Von der Bank",
                  .createdAt = at(3, 1)};
  CashBook book("150.50"_d, at(2, 28, 0),
                {.id = "k1",
                 .name = "Baustellenkasse",
                 .entries = {first, fullEntry()},
                 .createdAt = at(2, 28)});
  Json j = book.toJson();
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "name", "openingDate", "openingBalance",
                                                 "entries", "createdAt"}));
  EXPECT_EQ(j["openingBalance"], "150.5");
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][1]["id"], "e2");
  EXPECT_EQ(CashBook::fromJson(Json::parse(j.dump())), book);

  CashBook plain = CashBook::fromJson({{"id", "k2"}, {"openingDate", "2025-01-01T00:00:00.000"}});
  EXPECT_EQ(plain.name, "Kasse");
  EXPECT_EQ(plain.openingBalance, "0"_d);
  EXPECT_TRUE(plain.entries.empty());

  CashBook fresh("0"_d, at(1, 1));
  EXPECT_EQ(fresh.name, "Kasse");
  EXPECT_EQ(fresh.id.size(), 19u);
  EXPECT_NE(fresh.id, CashBook("0"_d, at(1, 1)).id);
}

TEST(CashBookTest, RefusesNegativeOpeningAndBrokenRecords) {
  try {
    CashBook("-0.01"_d, at(1, 1));
    FAIL() << "negative opening accepted";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Anfangsbestand darf nicht negativ sein.");
  }
  const Json base = {{"id", "k1"}, {"openingDate", "2025-01-01"}, {"openingBalance", "10"}};
  EXPECT_THROW(
      CashBook::fromJson({{"id", "k1"}, {"openingDate", "2025-01-01"}, {"openingBalance", "-5"}}),
      ArgumentError);
  const std::pair<const char*, Json> bad[] = {
      {"id", nullptr},          {"id", 7},
      {"openingDate", nullptr}, {"openingDate", "morgen"},
      {"openingBalance", "x"},  {"entries", Json::array({1})},
      {"entries", "keine"},     {"entries", Json::array({Json::object({{"id", "e1"}})})},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    Json j = base;
    j[key] = value;
    EXPECT_ANY_THROW(CashBook::fromJson(j));
  }
}

}  // namespace
}  // namespace korvane
