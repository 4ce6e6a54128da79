#include "core/src/base/model.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>

#include "core/src/base/text.h"

namespace korvane {
namespace {

long long base36(std::string_view s) {
  long long v = 0;
  for (char c : s) v = v * 36 + (c <= '9' ? c - '0' : c - 'a' + 10);
  return v;
}

TEST(Model, NewIdHasTimeAndRandomTail) {
  timeval before{};
  gettimeofday(&before, nullptr);
  std::string a = newId();
  std::string b = newId();
  timeval after{};
  gettimeofday(&after, nullptr);
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 19u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_EQ(id[0], '0');
    long long micros = base36(id.substr(0, 11));
    EXPECT_GE(micros, before.tv_sec * 1000000LL + before.tv_usec);
    EXPECT_LE(micros, after.tv_sec * 1000000LL + after.tv_usec);
  }
  if (a.substr(0, 11) != b.substr(0, 11)) {
    EXPECT_LT(a, b);
  }
  EXPECT_NE(a.substr(11), b.substr(11));
}

TEST(Model, RandomTailUsesTheWholeAlphabet) {
  std::array<int, 36> seen{};
  for (int i = 0; i < 2000; ++i)
    for (char c : newId().substr(11)) ++seen[static_cast<std::size_t>(base36(std::string(1, c)))];
  for (int n : seen) EXPECT_GT(n, 250);  // 16000 draws, about 444 each
}

TEST(Model, TakenOverIdentifiers) {
  EXPECT_TRUE(isTakenOver("crm-inv-42"));
  EXPECT_TRUE(isTakenOver("abc-inv-"));
  EXPECT_FALSE(isTakenOver("CRM-inv-42"));
  EXPECT_FALSE(isTakenOver("crm-inv42"));
  EXPECT_FALSE(isTakenOver("x1-inv-3"));
  EXPECT_FALSE(isTakenOver("-inv-3"));
  EXPECT_FALSE(isTakenOver(newId()));
}

TEST(Model, DecimalsFromJsonNumbersAndStrings) {
  EXPECT_EQ(*_dec(Json(2)), *_dec(Json("2.00")));
  EXPECT_EQ(decJson(*_dec(Json("2.00"))), Json("2"));
  EXPECT_EQ(decJson(*_dec(Json(19.5))), Json("19.5"));
  EXPECT_EQ(decJson(*_dec(Json("1e3"))), Json("1000"));
  EXPECT_FALSE(_dec(Json()).has_value());
  EXPECT_EQ(_decZ(Json()), Decimal(0));
  EXPECT_THROW(_dec(Json("1,5")), FormatError);
  EXPECT_THROW(_dec(Json(" 1.5")), FormatError);
  EXPECT_THROW(_dec(Json(true)), FormatError);
  // 1.0 as a JSON number keeps its text form through ordered_json.
  EXPECT_EQ(Json::parse("{\"a\":1.0}").dump(), "{\"a\":1.0}");
}

TEST(Model, DateTimesFromJson) {
  EXPECT_FALSE(_date(Json()).has_value());
  EXPECT_EQ(_iso(std::nullopt), Json());
  EXPECT_EQ(_iso(_date(Json("2024-03-01"))), Json("2024-03-01T00:00:00.000"));
  EXPECT_THROW(_date(Json(20240301)), TypeError);
  EXPECT_THROW(_date(Json("01.03.2024")), FormatError);
}

TEST(Model, FieldReaders) {
  Json j = Json::parse(R"({"t":"x","n":3,"f":1.5,"b":true,"l":["a","b"],"e":"beta"})");
  EXPECT_EQ(readText(j, "t"), "x");
  EXPECT_EQ(readText(j, "missing", "def"), "def");
  EXPECT_THROW(readText(j, "n"), TypeError);
  EXPECT_EQ(readInt(j, "n"), 3);
  EXPECT_THROW(readInt(j, "f"), TypeError);
  EXPECT_THROW(readInt(j, "t"), TypeError);
  EXPECT_TRUE(readBool(j, "b"));
  EXPECT_FALSE(readBool(j, "missing"));
  EXPECT_EQ(readTexts(j, "l"), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(requireField(j, "id"), TypeError);

  enum class Greek { alpha, beta };
  static constexpr std::array<EnumEntry<Greek>, 2> kGreek{{
      {Greek::alpha, "alpha", "Alpha"},
      {Greek::beta, "beta", "Beta"},
  }};
  EXPECT_EQ(readEnum(kGreek, j, "e", Greek::alpha), Greek::beta);
  EXPECT_EQ(readEnum(kGreek, j, "missing", Greek::alpha), Greek::alpha);
  EXPECT_EQ(enumName(kGreek, Greek::beta), "beta");
  EXPECT_EQ(enumLabel(kGreek, Greek::alpha), "Alpha");
  try {
    enumFromName(kGreek, "Beta");
    ADD_FAILURE();
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("Beta"), std::string::npos);
  }
}

TEST(Text, CutsAtCodePointBoundaries) {
  EXPECT_EQ(cutChars("Größe", 3), "Grö");
  EXPECT_EQ(cutChars("€€€", 2), "€€");
  EXPECT_EQ(cutChars("ab", 5), "ab");
  EXPECT_EQ(cutChars("😀x", 1), "😀");
  EXPECT_EQ(cutChars("abc", 0), "");
  EXPECT_EQ(codePointCount("Straße €"), 8u);
}

}  // namespace
}  // namespace korvane
