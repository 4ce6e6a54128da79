#include "core/src/model/numbering.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

LocalDateTime on(int y, int m, int d) { return LocalDateTime(Date{y, m, d}, 10, 30); }

TEST(NumberSequence, TakeRendersAndAdvances) {
  NumberSequence s{.pattern = "AN-%YY-%NUMBER", .next = 1000};
  EXPECT_EQ(s.take(on(2024, 5, 1)), "AN-24-1000");
  EXPECT_EQ(s.next, 1001);
  EXPECT_EQ(s.take(on(2024, 5, 1)), "AN-24-1001");
  EXPECT_EQ(s.next, 1002);

  NumberSequence end{.pattern = "%NUMBER", .next = std::numeric_limits<std::int64_t>::max()};
  EXPECT_THROW(end.take(on(2024, 1, 1)), StateError);
  EXPECT_EQ(end.next, std::numeric_limits<std::int64_t>::max());
}

TEST(NumberSequence, RenderPlaceholders) {
  struct Case {
    const char* pattern;
    std::int64_t n;
    Date date;
    const char* expected;
  };
  for (const Case& c : {
           Case{"RE-%YY-%NUMBER", 1000, {2025, 1, 1}, "RE-25-1000"},
           Case{"%YYYY/%MM/%NUMBER4", 7, {2025, 3, 9}, "2025/03/0007"},
           Case{"%NUMBER5", 42, {2025, 1, 1}, "00042"},
           Case{"%NUMBER2", 1234, {2025, 1, 1}, "1234"},
           Case{"%YY", 1, {2007, 1, 1}, "07"},
           Case{"%NUMBER-%NUMBER3", 5, {2025, 1, 1}, "5-005"},
           Case{"Fest", 1, {2025, 1, 1}, "Fest"},
       }) {
    NumberSequence s{.pattern = c.pattern};
    EXPECT_EQ(s._render(c.n, LocalDateTime(c.date)), c.expected) << c.pattern;
  }
  NumberSequence wide{.pattern = "%NUMBER99999999999999999999"};
  EXPECT_THROW(wide._render(1, on(2025, 1, 1)), FormatError);
}

TEST(SequenceNumberOf, ReadsTheRunningNumberAsTheReaderOfManyDoes) {
  struct Case {
    const char* pattern;
    const char* number;
    Date date;
    std::optional<std::int64_t> expected;
  };
  const std::optional<std::int64_t> none;
  for (const Case& c : {
           Case{"RE-%YY-%NUMBER", "RE-25-1042", {2025, 6, 1}, 1042},
           Case{"RE-%YY-%NUMBER", "RE-25-1042", {2024, 6, 1}, none},
           Case{"RE-%YY-%NUMBER", "RE-25-10A2", {2025, 6, 1}, none},
           Case{"RE-%YY-%NUMBER", "re-25-1042", {2025, 6, 1}, none},
           Case{"RE-%YY-%NUMBER", "RE-25-1042 ", {2025, 6, 1}, none},
           Case{"RE-%YY-%NUMBER", "RE-25-1042\n", {2025, 6, 1}, none},
           Case{"%YYYY/%MM/%NUMBER4", "2025/03/0007", {2025, 3, 9}, 7},
           Case{"R.%NUMBER", "RX1042", {2025, 1, 1}, none},
           Case{"R.%NUMBER", "R.1042", {2025, 1, 1}, 1042},
           Case{"(A+)[%NUMBER]", "(A+)[12]", {2025, 1, 1}, 12},
           Case{"(A+)[%NUMBER]", "AA[12]", {2025, 1, 1}, none},
           Case{"Fest", "Fest", {2025, 1, 1}, none},
           Case{"Ä\\%NUMBER", "Ä\\77", {2025, 1, 1}, 77},
           // 64 bits hold 9223372036854775807; one more, or twenty digits, is refused.
           Case{"%NUMBER", "9223372036854775807", {2025, 1, 1}, 9223372036854775807LL},
           Case{"%NUMBER", "9223372036854775808", {2025, 1, 1}, none},
           Case{"%NUMBER", "99999999999999999999", {2025, 1, 1}, none},
           Case{"%NUMBER", "0000000000000000000000042", {2025, 1, 1}, 42},
           Case{"%NUMBER", "0", {2025, 1, 1}, 0},
           Case{"%NUMBER", "", {2025, 1, 1}, none},
           Case{"RE-%NUMBER-%YY", "RE-7-25", {2025, 1, 1}, 7},
           Case{"RE-%NUMBER-%YY", "RE--25", {2025, 1, 1}, none},
           // With two running numbers the first one counts.
           Case{"%NUMBER-%NUMBER", "12-34", {2025, 1, 1}, 12},
       }) {
    EXPECT_EQ(sequenceNumberOf(c.pattern, c.number, LocalDateTime(c.date)), c.expected)
        << c.pattern << " " << c.number;
    // The reader of many numbers agrees, also on its second reading of a month.
    const NumberReader reader(c.pattern);
    for (int twice = 0; twice < 2; ++twice)
      EXPECT_EQ(reader.read(c.number, LocalDateTime(c.date)), c.expected)
          << c.pattern << " " << c.number;
  }
}

}  // namespace
}  // namespace korvane
