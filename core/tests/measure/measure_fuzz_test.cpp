// Formulas typed on site and sent through the local API, and D11 files from
// clients: random inputs end in a value or the formats' own errors, never in
// another exception, a crash or a value that is not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "core/src/base/errors.h"
#include "core/src/measure/d11.h"
#include "core/src/measure/d11_export.h"
#include "core/src/measure/formula.h"
#include "core/tests/support/d11_samples.h"
#include "core/tests/support/mutation.h"

namespace korvane {
namespace {

void expectFinite(const D11File& f, const std::string& input) {
  for (const D11Position& p : f.positions)
    ASSERT_TRUE(std::isfinite(p.quantity)) << ::testing::PrintToString(input);
  for (const D11Statement& s : f.statements) {
    ASSERT_TRUE(!s.value || std::isfinite(*s.value)) << ::testing::PrintToString(input);
  }
}

TEST(MeasureFormulaFuzz, RandomFormulasGiveAValueOrAFormatError) {
  testing::Mutator rnd(20260123);
  const std::string alphabet = "0123456789.,+-*/:()x  ";
  const int count = testing::fuzzCount(3000);
  int values = 0;
  for (int i = 0; i < count; ++i) {
    std::string f;
    const std::size_t len = rnd.below(rnd.chance(0.1) ? 3000 : 60);
    while (f.size() < len) {
      if (rnd.chance(0.05))
        f.append(rnd.below(300), rnd.chance(0.5) ? '(' : '-');
      else if (rnd.chance(0.03))
        f += "×";
      else
        f += alphabet[rnd.below(alphabet.size())];
    }
    try {
      Decimal v = MeasureFormula::evaluate(f);
      EXPECT_EQ(MeasureFormula::tryEvaluate(f), v);
      ++values;
    } catch (const FormatError&) {
      EXPECT_EQ(MeasureFormula::tryEvaluate(f), std::nullopt);
    }
  }
  EXPECT_GT(values, 0);
}

TEST(D11Fuzz, MutantsOfTheFixturesReadToFiniteSums) {
  for (const std::string& m : testing::d11Mutants(20260123, testing::fuzzCount(1000))) {
    D11File f = D11::read(m);
    expectFinite(f, m);
  }
  // Long chains, with a link broken here and there.
  testing::Mutator mutate(7, {"=", "1A0", "9,0e307"});
  const std::string chain = testing::d11Chain(10'000);
  for (int i = 0; i < 8; ++i) expectFinite(D11::read(mutate(chain)), "chain");
}

// Random projects of every OZ form and formula: what the export writes reads
// back by our reader without an issue, one statement a written record, with
// the written quantities per OZ.
TEST(D11Fuzz, ExportsOfRandomProjectsReadBackAsWritten) {
  testing::Mutator rnd(99);
  const std::vector<std::string> ozs{"01.02.0010", "01.02.0020", "01.02.0020.A", "02.01.0010",
                                     "1.2.3",      "01.0010",    "Ä.1"};
  const std::vector<std::string> formulas{"",
                                          "2 x 3,5",
                                          "1.234,5*2",
                                          ".5*4",
                                          "-(1+2)*2",
                                          "10:3",
                                          "2 X 3",
                                          "((1)",
                                          "1,0005",
                                          "7",
                                          "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"};
  testing::Mutator mutate(5, {"x", ":", "(", ")", ",", ".", "-"});
  for (int round = 0; round < testing::fuzzCount(200); ++round) {
    Project p;
    p.name = "Zufall";
    for (std::size_t k = 0, n = 1 + rnd.below(4); k < n; ++k)
      p.positions.push_back({.oz = ozs[rnd.below(ozs.size())]});
    std::map<std::string, Decimal> written;
    for (std::size_t k = 0, n = rnd.below(30); k < n; ++k) {
      std::string formula = formulas[rnd.below(formulas.size())];
      if (rnd.chance(0.3)) formula = mutate(formula);
      auto v = MeasureFormula::tryEvaluate(formula);
      Decimal q = v && rnd.chance(0.8)
                      ? *v
                      : Decimal(static_cast<long long>(rnd.below(20001)) - 10000).div(100, 2);
      p.measurements.push_back(
          {.oz = ozs[rnd.below(ozs.size())],
           .quantity = q,
           .date = LocalDateTime(Date{2025, 1, 1 + static_cast<int>(rnd.below(28))}),
           .formula = formula,
           .location = rnd.chance(0.3) ? "Küche" : ""});
    }
    D11Export e = D11Export::build(p, "Projekt Müller");
    D11File back = D11::read(e.text);
    ASSERT_TRUE(back.issues.empty()) << back.issues[0].debugText() << "\n" << e.text;
    ASSERT_EQ(static_cast<int>(back.statements.size()), e.count);
    double total = 0, read = 0;
    for (const D11Position& pos : back.positions) read += pos.quantity;
    std::string mask = D11Export::maskFor(p.positions).value_or("1122PPPPI");
    for (const MeasurementRecord& m : p.measurements)
      if (D11Export::ozField(m.oz, mask) && std::abs(m.quantity.toDouble()) < 1e30)
        total += m.quantity.toDouble();
    EXPECT_NEAR(read, total, 0.0005 * (e.count + 1)) << e.text;
  }
}

}  // namespace
}  // namespace korvane
