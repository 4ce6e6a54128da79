#include "core/src/base/money.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "core/src/base/de_format.h"
#include "core/src/base/units.h"

namespace korvane {
namespace {

TEST(Money, RoundsHalfAwayFromZero) {
  struct Case {
    const char* in;
    int places;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"2.345", 2, "2.35"},
           {"-2.345", 2, "-2.35"},
           {"2.3449", 2, "2.34"},
           {"0.125", 2, "0.13"},
           {"1.005", 2, "1.01"},
           {"-1.005", 2, "-1.01"},
           {"1.00499", 2, "1"},
           {"12.34565", 4, "12.3457"},
           {"-0.004", 2, "0"},
       }) {
    EXPECT_EQ(roundHalfUp(Decimal::parse(c.in), c.places).toString(), c.out) << c.in;
  }
}

TEST(Money, FormatsGermanAndPlainTexts) {
  EXPECT_EQ(fmtDe("1234567.891"_d), "1.234.567,89");
  EXPECT_EQ(fmtDe("-1000"_d), "-1.000,00");
  EXPECT_EQ(fmtDe("0.004"_d), "0,00");
  EXPECT_EQ(fmtDe("-0.005"_d), "-0,01");
  EXPECT_EQ(fmtDe("999.995"_d), "1.000,00");
  EXPECT_EQ(fmtDe("-999.994"_d), "-999,99");
  EXPECT_EQ(fmtDe("100000"_d), "100.000,00");
  EXPECT_EQ(fmtDe("123"_d), "123,00");
  EXPECT_EQ(fmtQtyDe("1234.5"_d), "1.234,500");
  EXPECT_EQ(fmtQtyDe("1000"_d), "1.000,000");
  EXPECT_EQ(fmtQtyDe("0.05"_d, 1), "0,1");
  EXPECT_EQ(fmtQtyDe("2"_d, 0), "2");
  EXPECT_EQ(fmtQtyDe("-0.0004"_d), "0,000");
  EXPECT_EQ(fmtQty("2.5"_d), "2.5");
  EXPECT_EQ(fmtQty("3"_d), "3");
  EXPECT_EQ(fmtQty("10"_d), "10");
  EXPECT_EQ(fmtQty("100"_d), "100");
  EXPECT_EQ(fmtQty("0.12345"_d), "0.1235");
  EXPECT_EQ(fmtQty("-1.20"_d), "-1.2");
  EXPECT_EQ(fmtQty("0.00004"_d), "0");
  EXPECT_EQ(fmtQty("1.23456"_d), "1.2346");
}

TEST(Money, EurAndDateDe) {
  EXPECT_EQ(eur("1234.5"_d), "1.234,50 €");
  EXPECT_EQ(eur("-0.004"_d), "0,00 €");
  EXPECT_EQ(eur("-1234.5"_d), "-1.234,50 €");
  EXPECT_EQ(eur("1234567.891"_d), "1.234.567,89 €");
  EXPECT_EQ(dateDe(Date{2026, 1, 7}), "07.01.2026");
  EXPECT_EQ(dateDe(Date{812, 3, 5}), "05.03.812");
  EXPECT_EQ(dateDe(std::optional<Date>()), "");
  EXPECT_EQ(dateDe(LocalDateTime(Date{2026, 3, 5}, 23, 59)), "05.03.2026");
}

TEST(Money, UnitLabels) {
  EXPECT_EQ(unitLabel("MTK"), "m²");
  EXPECT_EQ(unitLabel("C62"), "Stk");
  EXPECT_EQ(unitLabel("LS"), "psch");
  EXPECT_EQ(unitLabel("XYZ"), "XYZ");
  EXPECT_EQ(unitLabel("c62"), "c62");
  EXPECT_EQ(unitLabel("Stk"), "Stk");
}

// Thousands of generated cases checked against Python's decimal module.
TEST(Money, AgreesWithPythonDecimalOracle) {
  std::string cmd =
      std::string("python3 ") + KORVANE_SOURCE_DIR + "/core/tests/base/money_oracle.py";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe) << "python3 fehlt";
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  std::istringstream lines(out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string col; std::getline(cols, col, '\t');) f.push_back(col);
    ASSERT_EQ(f.size(), 7u) << line;
    Decimal d = Decimal::parse(f[0]);
    EXPECT_EQ(d.toString(), f[0]);
    EXPECT_EQ(roundHalfUp(d).toString(), f[1]) << f[0];
    EXPECT_EQ(roundHalfUp(d, 4).toString(), f[2]) << f[0];
    EXPECT_EQ(fmtDe(d), f[3]) << f[0];
    EXPECT_EQ(fmtQtyDe(d), f[4]) << f[0];
    EXPECT_EQ(fmtQtyDe(d, 0), f[5]) << f[0];
    EXPECT_EQ(fmtQty(d), f[6]) << f[0];
    ++count;
  }
  EXPECT_GT(count, 3000);
}

}  // namespace
}  // namespace korvane
