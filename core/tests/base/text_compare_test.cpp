#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/src/base/json_sorted.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

TEST(TextCompare, NaturalOrderComparesRunsOfDigitsByValue) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  for (const Case& c : std::vector<Case>{
           {"RE-24-9999", "RE-24-10000", -1},
           {"RE-24-10000", "RE-24-9999", 1},
           {"AB-010", "AB-009", 1},
           {"RE-2", "RE-2", 0},
           {"RE-02", "RE-2", -1},  // equal numbers: the bytes decide, so the order stays total
           {"RE-2", "RE-2a", -1},
           {"", "1", -1},
           {"A", "a", -1},
           {"x9y", "x10", -1},
           {"0000000000000000000000000000001", "2", -1},  // longer than any integer type
       }) {
    int got = compareNatural(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
  std::vector<std::string> numbers{"RE-10", "RE-9", "RE-100", "RE-1"};
  std::sort(numbers.begin(), numbers.end(),
            [](const std::string& a, const std::string& b) { return compareNatural(a, b) < 0; });
  EXPECT_EQ(numbers, (std::vector<std::string>{"RE-1", "RE-9", "RE-10", "RE-100"}));
}

TEST(TextCompare, Latin1BytesBecomeTheirCharacters) {
  EXPECT_EQ(decodeLatin1("Stra\xDF"
                         "e M\xFC"
                         "ller \xC4\xD6\xDC\xA0\xFF"),
            "Straße Müller ÄÖÜ\u00A0ÿ");
  EXPECT_EQ(decodeLatin1(""), "");
  EXPECT_EQ(trimmedView(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimmedView(" \t "), "");
}

TEST(JsonSorted, KeysSortByUtf16UnitsAtEveryLevelAndListsKeepTheirOrder) {
  Json inner = Json::object();
  inner["b"] = 1;
  inner["a"] = true;
  inner["B"] = nullptr;
  Json v = Json::object();
  v["b"] = Json::array({inner, "x"});
  v["a9"] = -12;
  v["a10"] = "y";
  v["B"] = inner;
  EXPECT_EQ(
      jsonEncodeSorted(v),
      R"({"B":{"B":null,"a":true,"b":1},"a10":"y","a9":-12,"b":[{"B":null,"a":true,"b":1},"x"]})");
  // Above U+FFFF the first UTF-16 unit is a surrogate, which sorts below U+E000.
  Json astral = Json::object();
  astral["\uE000"] = 1;
  astral["\U0001F600"] = 2;
  EXPECT_EQ(jsonEncodeSorted(astral), "{\"\U0001F600\":2,\"\uE000\":1}");
}

TEST(JsonSorted, StringsCarryExactlyTheirEscapes) {
  EXPECT_EQ(jsonEncodeSorted(Json("q\"b\\/\b\t\n\f\r\x01\x1f\x7f é€")),
            "\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f é€\"");
  // A surrogate written into UTF-8 on its own (as some writers do) stays visible.
  EXPECT_EQ(jsonEncodeSorted(Json(std::string("a\xED\xA0\x80z"))), "\"a\\ud800z\"");
  EXPECT_EQ(jsonEncodeSorted(Json::array({1, false, nullptr, Json::array()})), "[1,false,null,[]]");
}

}  // namespace
}  // namespace korvane
