#include "core/src/base/text_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(LowerText, AsciiLatin1AndTheRestOfUnicode) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{"RE-25 Abc", "re-25 abc"},
           Case{"MÜLLER Öl ÄRGER ß", "müller öl ärger ß"},
           Case{"ÀÞ × ÿ", "àþ × ÿ"},    // × has no lower case
           Case{"ŒUVRE Ÿ", "œuvre ÿ"},  // outside Latin-1: through ICU
           Case{"ΣΟΦΊΑ ǅ", "σοφία ǆ"},  // Greek final sigma is not a locale rule here
           Case{"Straße 😀 A", "straße 😀 a"},
       }) {
    EXPECT_EQ(lowerText(c.in), c.out) << c.in;
  }
  // Broken UTF-8 never crashes; the bytes that are fine still come out lowered.
  EXPECT_EQ(lowerText("A\xC3").substr(0, 1), "a");
}

TEST(GermanLess, UmlautsSortWithTheirLetter) {
  std::vector<std::string> names{"Schreinerei Holz", "Öko-Bau Nord", "zimmerei", "Müller",   "Mumm",
                                 "Ärztehaus",        "Bauer",        "Straße 1", "Strasse 2"};
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return germanLess(a, b); });
  EXPECT_EQ(names,
            (std::vector<std::string>{"Ärztehaus", "Bauer", "Müller", "Mumm", "Öko-Bau Nord",
                                      "Schreinerei Holz", "Straße 1", "Strasse 2", "zimmerei"}));
  EXPECT_FALSE(germanLess("Müller", "Müller"));
}

TEST(SearchFold, SpeltOutUmlautsMeetTheirLetters) {
  EXPECT_EQ(searchFold("Müller Öl-Straße ÄRGER"), "mueller oel-strasse aerger");
  EXPECT_EQ(searchFold("mueller"), "mueller");
  EXPECT_NE(searchFold("Müller GmbH").find(searchFold("mül")), std::string::npos);
  EXPECT_NE(searchFold("Müller GmbH").find(searchFold("mueller")), std::string::npos);
}

}  // namespace
}  // namespace korvane
