#include "ui/common/common.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

TEST(Common, NumberTexts) {
  EXPECT_EQ(qtyDe("2.00005"_d), "2,0001");
  EXPECT_EQ(qtyDe("100"_d), "100");
  EXPECT_EQ(qtyDe("0.5"_d), "0,5");
  EXPECT_EQ(qtyDe("-0.5"_d), "-0,5");
  EXPECT_EQ(qtyDe("12.5"_d), "12,5");
  EXPECT_EQ(priceText("2.999"_d), "2,999");
  EXPECT_EQ(priceText("2.99"_d), "2,99");
  EXPECT_EQ(priceText("1000"_d), "1.000,00");
  EXPECT_EQ(priceText("12.5"_d), "12,50");
  EXPECT_EQ(priceText("0.125"_d), "0,125");
  EXPECT_EQ(priceText("1234.5678"_d), "1234,5678");
}

TEST(Common, ParsesGermanAndPlainNumbers) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: nothing
  };
  for (const Case& c : std::initializer_list<Case>{
           {"1.234,56 €", "1234.56"},
           {"19 %", "19"},
           {"1,5", "1.5"},
           {"1.5", "1.5"},
           {"1.234", "1.234"},
           {"-3,5", "-3.5"},
           {"1,2,3", nullptr},
           {"", nullptr},
           {"   ", nullptr},
           {"€", nullptr},
           {"abc", nullptr},
       }) {
    auto d = parseDecimal(c.in);
    if (c.out) {
      ASSERT_TRUE(d) << c.in;
      EXPECT_EQ(d->toString(), c.out) << c.in;
    } else {
      EXPECT_FALSE(d) << c.in;
    }
  }
}

}  // namespace
}  // namespace korvane::ui
