/*
 * Checks the JSON writer that yields one fixed text for equal content: no spaces, object keys
 * sorted at every depth, lists in their own order. Keys are ordered by utf16Less, which is also
 * tested directly, and one case has Python sort and write the same data for comparison.
 */
#include "core/src/base/json_sorted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/tests/support/run_tool.h"

namespace korvane {
namespace {

TEST(JsonSorted, KeysSortedAtEveryDepthListsKeepTheirOrder) {
  Json j = Json::parse(R"({"b":1,"a":{"b":true,"B":false,"a":null},"B":[{"z":1,"y":2},3,"x"]})");
  EXPECT_EQ(jsonEncodeSorted(j),
            R"({"B":[{"y":2,"z":1},3,"x"],"a":{"B":false,"a":null,"b":true},"b":1})");
  // Digits in keys compare as characters, so "a10" comes before "a9".
  EXPECT_EQ(jsonEncodeSorted(Json::parse(R"({"a9":0,"a10":0})")), R"({"a10":0,"a9":0})");
  EXPECT_EQ(jsonEncodeSorted(Json::object()), "{}");
  EXPECT_EQ(jsonEncodeSorted(Json::array()), "[]");
  EXPECT_EQ(jsonEncodeSorted(Json(-42)), "-42");
  // The largest unsigned 64-bit value must pass through neither a signed integer nor a double.
  EXPECT_EQ(jsonEncodeSorted(Json(18446744073709551615ULL)), "18446744073709551615");
  EXPECT_EQ(jsonEncodeSorted(Json(1.5)), "1.5");
  // A whole floating-point number keeps its ".0" and so stays distinct from the integer 2.
  EXPECT_EQ(jsonEncodeSorted(Json(2.0)), "2.0");
}

TEST(JsonSorted, Utf16OrderPutsCharactersAboveFfffBeforePrivateUse) {
  // U+E000 and U+FFFD are above U+1F600 in UTF-8 byte order, below it in UTF-16.
  const std::string privateUse = "\xEE\x80\x80";
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string smiley = "\xF0\x9F\x98\x80";
  // In UTF-16 the smiley starts with the surrogate D83D, which is below E000 and FFFD.
  EXPECT_TRUE(utf16Less(smiley, privateUse));
  EXPECT_TRUE(utf16Less(smiley, replacement));
  EXPECT_FALSE(utf16Less(privateUse, smiley));
  EXPECT_LT(privateUse, smiley);  // the byte order says the opposite
  EXPECT_TRUE(utf16Less("z", smiley));
  EXPECT_TRUE(utf16Less("ä", "ö"));
  EXPECT_TRUE(utf16Less("ab", "abc"));
  EXPECT_FALSE(utf16Less("abc", "abc"));
  // The same character starts both: the difference is in its last byte.
  EXPECT_TRUE(utf16Less("\xEF\xBF\xBC", replacement));

  // Inserted in neither order, so the result shows that the writer sorts by utf16Less and not by
  // bytes.
  Json j = Json::object();
  j[privateUse] = 1;
  j[smiley] = 2;
  j["a"] = 3;
  EXPECT_EQ(jsonEncodeSorted(j), "{\"a\":3,\"" + smiley + "\":2,\"" + privateUse + "\":1}");
}

TEST(JsonSorted, EscapesOnlyWhatJsonNeeds) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"/ äöü € 😀 \x7f", "\"/ äöü € 😀 \x7f\""},
      // An encoded lone surrogate is written as its code unit, a byte that is
      // no UTF-8 as U+FFFD.
      {"x\xED\xA0\x80y", R"("x\ud800y")"},
      {"x\xFFy\xC3", "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonEncodeSorted(Json(c.in)), c.out) << c.in;
  EXPECT_EQ(jsonEncodeSorted(Json{{"k\n", "v"}}), R"({"k\n":"v"})");
}

TEST(JsonSorted, PythonReadsTheTextAsItsOwnSortedDump) {
  // Python sorts by code point, which agrees with UTF-16 order here because no key lies above
  // U+FFFF.
  Json j = Json::parse(R"({"text":"Grüße \"Meier\"\n","n":[1,-2,{"ö":true,"o":null}],"A":"/"})");
  const std::string ours = jsonEncodeSorted(j);
  const std::string script =
      "import json,sys; d=json.loads(sys.stdin.read()); "
      "sys.stdout.write(json.dumps(d, sort_keys=True, separators=(',', ':'), ensure_ascii=False))";
  // printf gets the text as an argument to '%s', so the backslashes in it reach Python untouched.
  testing::ToolResult r =
      testing::runTool("printf '%s' " + testing::shellQuote(ours) + " | " +
                       testing::debianPython() + " -c " + testing::shellQuote(script));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, ours);
}

}  // namespace
}  // namespace korvane
