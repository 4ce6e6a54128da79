#include "core/src/base/text_case.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
