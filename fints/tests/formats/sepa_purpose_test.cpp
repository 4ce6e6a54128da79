/*
 * Checks how purpose text that was cut into lines of fixed width is put together again and split
 * at its SEPA keywords. cutLineParts decides from the width whether a blank belongs before a part,
 * SepaPurpose finds the keywords in a text or in such parts, and providedReference turns the
 * placeholder NOTPROVIDED into no value.
 */
#include "fints/src/formats/sepa_purpose.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

// Writes the entries in the order the map yields them, so one comparison covers keys, values and
// order.
std::string mapText(const KeywordMap& m) {
  std::string out;
  for (const auto& [k, v] : m.entries()) out += k + "=" + v + ";";
  return out;
}

TEST(SepaPurpose, LinesRejoinByTheirWidth) {
  // The first line is shorter than 27, so its word ended there and the next part gets one blank in
  // front. Its own outer blanks are dropped.
  auto parts = cutLineParts({"EREF+E1", "  SVWZ+Rechnung 1  "}, 27);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], "EREF+E1");
  EXPECT_EQ(parts[1], " SVWZ+Rechnung 1");
  const std::string full(27, 'x');  // exactly the width: the word goes on
  EXPECT_EQ(cutLineParts({full, "ung 1"}, 27), (std::vector<std::string>{full, "ung 1"}));
  // A blank line adds no part and no second blank.
  EXPECT_EQ(cutLineParts({"a", "   ", "b"}, 27), (std::vector<std::string>{"a", " b"}));
}

TEST(SepaPurpose, KeywordsSplitTheText) {
  // Once SVWZ has begun, EREF and KREF no longer start a value but stay in the text, while ABWA
  // and ABWE still do. An EREF in that text nevertheless counts as a repetition and voids an
  // earlier one, as the third case shows.
  struct Case {
    const char* text;
    const char* map;
  } cases[] = {
      {"EREF+E1 SVWZ+Miete ABWA+Hausverwaltung", "EREF=E1;SVWZ=Miete;ABWA=Hausverwaltung;"},
      {"SVWZ+Rechnung 12 EREF+X", "SVWZ=Rechnung 12 EREF+X;"},
      {"EREF+A SVWZ+B EREF+C", "SVWZ=B EREF+C;"},
      {"XEREF+1", ""},
      {"Miete Januar", ""},
      {"EREF+1 SVWZ+", "EREF=1;SVWZ=;"},
      // A keyword twice gives no value; the others keep theirs.
      {"EREF+1 SVWZ+a SVWZ+b", "EREF=1;"},
      {"SVWZ+a ABWA+b ABWE+c KREF+d", "SVWZ=a;ABWA=b;ABWE=c KREF+d;"},
      {"EREF+1 MREF+2 EREF+3 CRED+4", "MREF=2;CRED=4;"},
  };
  for (const auto& c : cases) EXPECT_EQ(mapText(SepaPurpose::parse(c.text)), c.map) << c.text;
  // A keyword that begins a line counts even after a capital letter.
  const std::string first = std::string(26, 'y') + "X";
  EXPECT_EQ(SepaPurpose::parseParts({first, "EREF+E7"}).get("EREF"), "E7");
  EXPECT_EQ(SepaPurpose::parse(first + "EREF+E7").get("EREF"), std::nullopt);
  EXPECT_EQ(providedReference("NOTPROVIDED"), std::nullopt);
  // Only the spelling in capitals is the placeholder.
  EXPECT_EQ(providedReference("notprovided"), "notprovided");
  EXPECT_EQ(providedReference(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace korvane::fints
