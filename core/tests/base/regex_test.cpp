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

TEST(Regex, ScriptFlags) {
  // \s takes the no-break space and the other Unicode blanks; \d, \w and \b stay ASCII.
  Regex amount("\\d+\\s\\S+", Regex::kScript);
  EXPECT_EQ(amount.search("Summe 12\u00a0EUR")->text(), "12\u00a0EUR");
  EXPECT_EQ(Regex("[.\\s]", Regex::kScript).replaceAll("1.2\u20033", "_"), "1_2_3");
  EXPECT_EQ(Regex("[^\\s]+", Regex::kScript).split("a\u3000b").size(), 3u);
  EXPECT_FALSE(Regex("\\d\\s\\d").search("1\u00a02"));
  EXPECT_TRUE(Regex("\\bber\\b", Regex::kScript).search("über"));  // ü is no word character
  EXPECT_FALSE(Regex("\\w", Regex::kScript).search("ä"));
  EXPECT_THROW(Regex("[\\S]", Regex::kScript), ArgumentError);
  // $ at the very end only; multi-line moves ^ and $ to every line.
  EXPECT_FALSE(Regex("a$", Regex::kScript).search("a\n"));
  EXPECT_TRUE(Regex("a$").search("a\n"));
  EXPECT_EQ(Regex("^b", Regex::kMultiline).search("a\nb")->begin, 2u);
}

TEST(Regex, RunawayBacktrackingGivesNoMatch) {
  // Nested quantifiers on a long run without the final letter backtrack
  // exponentially; the step limit ends the search.
  Regex runaway("^(\\w+\\s?)*$");
  const std::string subject = std::string(40, 'a') + "!";
  EXPECT_FALSE(runaway.search(subject));
  EXPECT_TRUE(runaway.search(std::string(40, 'a')));
}

}  // namespace
}  // namespace korvane
