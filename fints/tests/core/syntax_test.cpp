/*
 * Checks both directions of the FinTS segment syntax: SegmentSpec::build turns typed values into
 * bytes, and parseSegments cuts bytes into segments that are read by group and element index. A +
 * separates groups, a : separates elements, a ' ends the segment, a ? escapes the next character,
 * and @n@ announces n raw bytes. When reading, the header is group 0 and the first data group is
 * 1. Broken input ends in a FormatError whose text is compared.
 */
#include "fints/src/core/syntax.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane::fints {
namespace {

TEST(FintsSyntaxWrite, SegmentsAsTheBankReadsThem) {
  EXPECT_EQ((SegmentSpec{"HKEND", 1, {"abc"}}.build(3)), "HKEND:3:1+abc'");
  // Absent and empty values at the end vanish together with their separators. Between other values
  // they keep their place, as in a++b below.
  EXPECT_EQ((SegmentSpec{"HKEND", 1, {std::nullopt, SpecValue()}}.build(3)), "HKEND:3:1'");
  EXPECT_EQ((SegmentSpec{"X", 1, {"a", std::nullopt, "b"}}.build(1)), "X:1:1+a++b'");
  EXPECT_EQ((SegmentSpec{"X", 1, {{1, std::nullopt, std::nullopt}}}.build(1)), "X:1:1+1'");
  // A list inside a group is spliced into it, so PIN, 2 and 3 become three elements on one level.
  EXPECT_EQ((SegmentSpec{"X", 1, {{"PIN", SpecValue::List{2, 3}}}}.build(1)), "X:1:1+PIN:2:3'");
  EXPECT_EQ((SegmentSpec{"X", 1, {{1, std::nullopt, "x"}}}.build(1)), "X:1:1+1::x'");
  EXPECT_EQ((SegmentSpec{"X", 1, {"a+b:c'd?e@f"}}.build(1)), "X:1:1+a?+b?:c?'d??e?@f'");
  // Plain text loses its outer blanks, Verbatim keeps them.
  EXPECT_EQ((SegmentSpec{"X", 1, {" a ", Verbatim{" a "}}}.build(1)), "X:1:1+a+ a '");
  EXPECT_EQ((SegmentSpec{"X", 1, {true, false, std::optional<std::string>()}}.build(1)),
            "X:1:1+J+N'");
  // The encoding is chosen for each value: ü fits Latin-1 and becomes the one byte FC, while the
  // euro sign does not and stays as its three UTF-8 bytes.
  EXPECT_EQ((SegmentSpec{"X", 1, {"M\u00fcller", "\u20ac"}}.build(1)),
            "X:1:1+M\xFCller+\xE2\x82\xAC'");
  // The length in front tells the reader where the data ends, so the syntax characters inside go
  // out without a ?.
  EXPECT_EQ((SegmentSpec{"X", 1, {Binary{"'+:"}}}.build(1)), "X:1:1+@3@'+:'");
  EXPECT_EQ((SegmentSpec{"X", 1, {-42, 7L}}.build(1)), "X:1:1+-42+7'");
}

TEST(FintsSyntaxWrite, NumberedTanSegmentFillsTheGaps) {
  // The keys are positions after the header, counted from 1. With 1 and 4 filled, positions 2 and
  // 3 stay empty and give the three plus signs before HKIDN.
  const auto spec = SegmentSpec::numbered(7, {{1, "4"}, {4, "HKIDN"}});
  EXPECT_EQ(spec.type, "HKTAN");
  EXPECT_EQ(spec.build(5), "HKTAN:5:7+4+++HKIDN'");
  EXPECT_EQ(SegmentSpec::numbered(6, {}).build(2), "HKTAN:2:6'");
}

TEST(FintsSyntaxWrite, Latin1WhereItFits) {
  // U+00FF is the last character that fits Latin-1, U+0100 the first that does not.
  EXPECT_TRUE(isLatin1("M\u00fcller \u00ff"));
  EXPECT_FALSE(isLatin1("\u0100"));
  EXPECT_EQ(encodeText("\u00e4"), "\xE4");
  // One character beyond Latin-1 leaves the whole text in UTF-8, the ä included, so a value never
  // mixes two encodings.
  EXPECT_EQ(encodeText("\u00e4\u20ac"), "\u00e4\u20ac");
}

TEST(FintsSyntaxRead, GroupsElementsAndAccessors) {
  const auto segments = parseSegments("HNHBK:1:3+12+300'");
  ASSERT_EQ(segments.size(), 1u);
  const auto& s = segments[0];
  EXPECT_EQ(s.type(), "HNHBK");
  EXPECT_EQ(s.groupCount(), 3u);
  EXPECT_EQ(s.text(0, 2), "3");
  EXPECT_EQ(s.integer(1), 12);
  EXPECT_EQ(s.integer(2), 300);
  EXPECT_EQ(s.raw(), "HNHBK:1:3+12+300'");
  EXPECT_EQ(s.encodeAfterHeader(), "+12+300'");
  // An index past the end gives null or an empty group, so callers can ask for optional parts
  // without counting first.
  EXPECT_EQ(s.element(9), nullptr);
  EXPECT_TRUE(s.group(9).empty());

  // Line breaks between segments are skipped. Group 2 of the second segment, ":42:", has three
  // elements of which only the middle one is filled, and in group 4 the escaped ' and : are text
  // and separate nothing.
  const auto two = parseSegments("\r\nA:1:1'\nB:2:1+x y+:42:+4x+?'?:q'");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].type(), "A");
  EXPECT_EQ(two[1].text(1), "x y");
  EXPECT_EQ(two[1].text(2, 0), std::nullopt);
  EXPECT_EQ(two[1].texts(2),
            (std::vector<std::optional<std::string>>{std::nullopt, "42", std::nullopt}));
  EXPECT_EQ(two[1].integer(2, 1), 42);
  // "4x" only begins like a number, which is not enough.
  EXPECT_EQ(two[1].integer(3), std::nullopt);
  EXPECT_EQ(two[1].text(4), "':q");
  EXPECT_EQ(two[1].binary(1), std::nullopt);
  // A lone E4 byte is not valid UTF-8, so it is read as Latin-1 and handed out as UTF-8.
  EXPECT_EQ(parseSegments("A:1:1+\xE4'")[0].verbatim(1), "\u00e4");
  EXPECT_EQ(parseSegments("A:1:1+\xE4'")[0].text(1), "\u00e4");
}

TEST(FintsSyntaxRead, BinaryDataIsAViewAndNeverUnescaped) {
  // The length decides where binary data ends: the four bytes ?'+: contain a ' that must not close
  // the segment.
  const auto s = parseSegments("A:1:1+@2@ab'B:1:1+@4@?'+:+@0@'");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].binary(1), "ab");
  EXPECT_EQ(s[1].binary(1), "?'+:");
  ASSERT_NE(s[1].element(2), nullptr);
  // Binary data of length 0 is present but empty, which differs from an element that was left out.
  EXPECT_FALSE(s[1].element(2)->isEmpty());
  EXPECT_EQ(s[1].binary(2), "");
}

TEST(FintsSyntaxRead, DropsSegmentsWithoutType) {
  // The first segment is empty and the second starts with a separator, so neither has a type; both
  // are passed over without an error.
  const auto s = parseSegments("'+x'A:1:1'");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].type(), "A");
}

TEST(FintsSyntaxRead, BrokenSyntaxFailsWithItsMessage) {
  // Each input breaks one rule. For instance, @5@ab promises 5 bytes where 2 follow, and @2@abc'
  // leaves a c where a separator must stand. The 12 blanks after @12x' supply enough bytes for the
  // length, so the missing second @ has to be what is reported.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A:1:1+x?", "Escape character at the end of the message"},
      {"A:1:1+@5@ab", "Binary data beyond the end of the message"},
      {"A:1:1+@99@ab'", "Binary data beyond the end of the message"},
      {"A:1:1+@@x'", "Malformed binary length"},
      {"A:1:1+@12x'" + std::string(12, ' '), "Malformed binary length"},
      {"A:1:1+@1", "Malformed binary length"},
      {"A:1:1+@2@abc'", "Binary data not followed by a separator"},
      {"A:1:1'x", "Segment without terminator"},
      {"A:1:1+x", "Segment without terminator"},
      {"A:1:1+@2@ab", "Segment without terminator"},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      parseSegments(bytes);
      ADD_FAILURE() << bytes;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.what(), message) << bytes;
    }
  }
}

TEST(FintsSyntaxRead, CountsElementsAndSegmentsUpToOneMillion) {
  // One segment of n elements counts n + 1.
  const auto segmentOf = [](std::size_t elements) {
    std::string s = "A";
    for (std::size_t i = 1; i < elements; ++i) s += ":";
    return s + "'";
  };
  // 999999 elements and the segment itself make exactly one million and pass; one element more is
  // refused.
  EXPECT_EQ(parseSegments(segmentOf(kMaxElementsAndSegments - 1)).size(), 1u);
  try {
    parseSegments(segmentOf(kMaxElementsAndSegments));
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "More than 1000000 data elements and segments");
  }
}

}  // namespace
}  // namespace korvane::fints
