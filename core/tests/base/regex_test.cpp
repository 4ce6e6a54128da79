#include "core/src/base/regex.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

TEST(Regex, SearchReplaceAndSplit) {
  Regex word("(ü+)|(x)", Regex::kIgnoreCase);
  auto m = word.search("aÜüb");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->begin, 1u);
  EXPECT_EQ(m->text(), "Üü");
  EXPECT_FALSE(m->groups[2].has_value());
  EXPECT_EQ(word.replaceAll(
                "üaxü", [](const Regex::Match& x) { return "[" + std::string(x.text()) + "]"; }),
            "[ü]a[x][ü]");
  // Empty matches step over whole characters.
  EXPECT_EQ(Regex("b*").replaceAll("aäc", "-"), "-a-ä-c-");
  EXPECT_EQ(Regex("\\n{2,}").split("a\n\nb\n\n\nc\nd"),
            (std::vector<std::string>{"a", "b", "c\nd"}));
  EXPECT_EQ(Regex(",").split(""), (std::vector<std::string>{""}));
  EXPECT_EQ(Regex("a.b", Regex::kDotAll).replaceAll("a\nb", "x"), "x");
  EXPECT_EQ(Regex("a.b").replaceAll("a\nb", "x"), "a\nb");
  // Bad bytes in the subject neither crash nor match.
  EXPECT_EQ(Regex(".").replaceAll("a\xFF"
                                  "b",
                                  "x"),
            "x\xFF"
            "x");
  EXPECT_THROW(Regex("(unclosed"), ArgumentError);
}

}  // namespace
}  // namespace korvane
