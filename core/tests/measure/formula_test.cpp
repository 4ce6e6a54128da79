/*
 * Checks the formula evaluator against tables of inputs and expected text, then against a
 * reference script run as a separate process. Values are compared as text and failures by the
 * message of their FormatError, so table rows hold only strings. The comparison with the script
 * goes through the same helper as the error table, so one check catches a wrong value and an
 * unexpected refusal alike.
 */
#include "core/src/measure/formula.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/src/base/errors.h"
#include "core/tests/support/run_tool.h"

namespace korvane {
namespace {

std::string valueOf(std::string_view formula) {
  return MeasureFormula::evaluate(formula).toString();
}

// The prefix keeps a formula that evaluates after all from matching an expected message.
// Exceptions other than FormatError pass through and fail the test.
std::string errorOf(std::string_view formula) {
  try {
    return "value " + MeasureFormula::evaluate(formula).toString();
  } catch (const FormatError& e) {
    return e.what();
  }
}

TEST(MeasureFormula, ValuesOfWellFormedFormulas) {
  struct Case {
    const char* formula;
    const char* value;
  };
  // Results are rounded to three decimals, halves away from zero, and only at the end: 0,0005 -
  // 0,001 gives -0.001, where rounding the first operand early would give 0. Quotients are cut to
  // ten decimals: 1/7 becomes 0.1428571428, and 7000000000 times that is 999999999.6.
  for (const Case& c : std::vector<Case>{
           {"2 * 3,5", "7"},
           {"2 x 3,5", "7"},
           {"2×3,5", "7"},
           {"7 : 2", "3.5"},
           {"1 2 + 3", "15"},  // blanks inside a number join its digits
           {"1/3", "0.333"},
           {"2/3", "0.667"},
           {"0,0005", "0.001"},
           {"-0,0005", "-0.001"},
           {"0,0005 - 0,001", "-0.001"},
           {"1.3", "1.3"},
           {"1.234", "1.234"},  // a point without a comma is the decimal point
           {"1.234,5", "1234.5"},
           {",5 + 5,", "5.5"},
           {".5 * 4", "2"},
           {"-2 * -3", "6"},
           {"--2", "2"},
           {"2 - -2", "4"},
           {"-(1 + 2) * 2", "-6"},
           {"10 - 2 - 3", "5"},  // left-associative
           {"12 / 2 / 3", "2"},
           {"(1/3) * 3", "1"},                 // 0.3333333333 * 3 = 0.9999999999
           {"1/7*7000000000", "999999999.6"},  // the quotient is cut before the product
           {"2,5 * (1,2 + 0,8) * 0,25", "1.25"},
       }) {
    EXPECT_EQ(valueOf(c.formula), c.value) << c.formula;
  }
}

TEST(MeasureFormula, MalformedFormulasGiveTheirMessages) {
  struct Case {
    const char* formula;
    const char* message;
  };
  // A position is given where an operator was expected, and blanks are not counted: in "2 + 3) *
  // 4" the bracket follows 2, + and 3, hence 4. Where an operand was expected the message has no
  // position. In "(2 + 3 4" the digits join to 34, so only the bracket is missing.
  for (const Case& c : std::vector<Case>{
           {"", "Ausdruck unvollständig"},
           {"2 +", "Ausdruck unvollständig"},
           {"(", "Ausdruck unvollständig"},
           {"-", "Ausdruck unvollständig"},
           {"+2", "Unerwartetes Zeichen „+“"},
           {"2 X 3", "Unerwartetes Zeichen „X“ an Stelle 2"},
           {"2 * € 3", "Unerwartetes Zeichen „€“"},
           {"2 € 3", "Unerwartetes Zeichen „€“ an Stelle 2"},
           {"ä2 ü 3", "Unerwartetes Zeichen „ä“"},
           {"3,5 ü 3", "Unerwartetes Zeichen „ü“ an Stelle 4"},  // characters, not bytes
           {"2(3)", "Unerwartetes Zeichen „(“ an Stelle 2"},
           {"2 + 3) * 4", "Unerwartetes Zeichen „)“ an Stelle 4"},
           {"(2 + 3", "Klammer nicht geschlossen"},
           {"(2 + 3 4", "Klammer nicht geschlossen"},
           {"1,2,3", "Zahl „1.2.3“ nicht lesbar"},
           {"1..2", "Zahl „1..2“ nicht lesbar"},
           {".", "Zahl „.“ nicht lesbar"},
           {"5 / 0,000", "Division durch null"},
           {"5 / (2 - 2)", "Division durch null"},
           {"2\t* 3", "Unerwartetes Zeichen „\t“ an Stelle 2"},
           {"2 *\n3", "Unerwartetes Zeichen „\n“"},
       }) {
    EXPECT_EQ(errorOf(c.formula), c.message) << c.formula;
  }
}

TEST(MeasureFormula, TryEvaluateGivesNoneForBlankAndMalformedFormulas) {
  EXPECT_EQ(MeasureFormula::tryEvaluate(""), std::nullopt);
  EXPECT_EQ(MeasureFormula::tryEvaluate("   "), std::nullopt);
  EXPECT_EQ(MeasureFormula::tryEvaluate("2 +"), std::nullopt);
  EXPECT_EQ(MeasureFormula::tryEvaluate("1/0"), std::nullopt);
  EXPECT_EQ(MeasureFormula::tryEvaluate(" 2,50 "), 2.5_d);
}

// Request bodies of the local API reach the parser: nesting and length are
// bounded before the stack is.
TEST(MeasureFormula, LongAndDeepFormulasAreRefusedNotOverflowed) {
  // One hundred levels are the limit, for brackets and minus signs alike.
  std::string deep(100, '(');
  deep += "1" + std::string(100, ')');
  EXPECT_EQ(valueOf(deep), "1");
  EXPECT_EQ(errorOf("(" + deep + ")"), "Ausdruck zu tief verschachtelt");
  EXPECT_EQ(valueOf(std::string(100, '-') + "1"), "1");
  EXPECT_EQ(errorOf(std::string(101, '-') + "1"), "Ausdruck zu tief verschachtelt");
  // Sequences keep their depth: many siblings are not nesting.
  std::string wide = "(1)";
  // This makes 3 + 200 * 4 = 803 characters, below the length limit of 1000.
  for (int i = 0; i < 200; ++i) wide += "+(1)";
  EXPECT_EQ(valueOf(wide), "201");
  // The length is checked before the nesting, or this would report the depth.
  EXPECT_EQ(errorOf(std::string(5'000'000, '(')), "Ausdruck zu lang");
  EXPECT_EQ(errorOf(std::string(1001, '1')), "Ausdruck zu lang");
  // Blanks do not count towards the length, so these 1500 characters pass.
  EXPECT_EQ(valueOf(std::string(1000, '1') + std::string(500, ' ')).size(), 1000u);
  EXPECT_EQ(MeasureFormula::tryEvaluate(std::string(2'000'000, '-') + "1"), std::nullopt);
}

TEST(MeasureFormula, AgreesWithPythonsDecimalModule) {
  auto r = testing::runTool(testing::debianPython() + " " + KORVANE_SOURCE_DIR +
                            "/core/tests/measure/formula_oracle.py 20260123 3000");
  ASSERT_EQ(r.exitCode, 0);
  std::istringstream lines(r.output);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string formula = line.substr(0, tab);
    EXPECT_EQ(errorOf(formula), "value " + line.substr(tab + 1)) << formula;
    ++n;
  }
  // Without the count, a script that printed nothing would pass.
  EXPECT_EQ(n, 3000);
}

}  // namespace
}  // namespace korvane
