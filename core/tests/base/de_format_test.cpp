/*
 * Checks the German count phrase: the number in plain digits, a space, then the singular or plural
 * the caller passed, unchanged.
 */
#include "core/src/base/de_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace korvane {
namespace {

TEST(Counted, OneTakesTheSingularEveryOtherCountThePlural) {
  struct Case {
    std::int64_t n;
    const char* one;
    const char* many;
    std::string expected;
  };
  // The number as a whole decides, not its last digit: 21 and 101 take the plural. -1 takes the
  // singular like 1, and empty nouns still leave the space.
  const Case cases[] = {
      {0, "Position", "Positionen", "0 Positionen"},
      {1, "Position", "Positionen", "1 Position"},
      {2, "Position", "Positionen", "2 Positionen"},
      {11, "Umsatz", "Umsätze", "11 Umsätze"},
      {21, "Umsatz", "Umsätze", "21 Umsätze"},
      {101, "Tag", "Tage", "101 Tage"},
      {1000000, "Beleg", "Belege", "1000000 Belege"},
      {-1, "Tag", "Tage", "-1 Tag"},
      {-2, "Tag", "Tage", "-2 Tage"},
      // Inflected phrases and nouns that keep their form come through as given.
      {1, "importierten Umsatz", "importierte Umsätze", "1 importierten Umsatz"},
      {3, "importierten Umsatz", "importierte Umsätze", "3 importierte Umsätze"},
      {1, "Entwurf an DATEV liegt", "Entwürfe an DATEV liegen", "1 Entwurf an DATEV liegt"},
      {1, "Artikel", "Artikel", "1 Artikel"},
      {5, "Artikel", "Artikel", "5 Artikel"},
      {1, "", "", "1 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(counted(c.n, c.one, c.many), c.expected) << c.n << " " << c.one;
  // An unsigned count, such as a container's size(), must be accepted without a cast.
  const std::size_t one = 1;
  EXPECT_EQ(counted(one, "Hinweis", "Hinweise"), "1 Hinweis");
}

}  // namespace
}  // namespace korvane
