// Formulas typed on site and sent through the local API, and D11 files from
// clients: random inputs end in a value or the formats' own errors, never in
// another exception, a crash, a hang or a value that is not finite.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "core/src/base/errors.h"
#include "core/src/measure/d11.h"
#include "core/src/measure/d11_export.h"
#include "core/src/measure/formula.h"
#include "core/tests/support/d11_samples.h"
#include "core/tests/support/mutation.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The D11 reader throws nothing at all.
struct NothingAllowed {};

// Each test brings its own fallback, 3000 formulas, 100 mutants or 200 projects, under one shared
// variable name.
std::size_t cases(std::size_t fallback) {
  return testing::mutantCount("KORVANE_FUZZ_MEASURE", fallback);
}

// Turns a number that is not finite into an exception. The callers permit only NothingAllowed,
// which the reader never throws, so such a number counts as a failure like any other exception.
// Statements without a value are passed over.
void readFinite(const std::string& bytes) {
  D11File f = D11::read(bytes);
  for (const D11Position& p : f.positions)
    if (!std::isfinite(p.quantity)) throw std::runtime_error("Summe nicht endlich: " + p.oz);
  for (const D11Statement& s : f.statements)
    if (s.value && !std::isfinite(*s.value)) throw std::runtime_error("Wert nicht endlich");
}

TEST(MeasureFormulaFuzz, RandomFormulasGiveAValueOrAFormatError) {
  // The fixed seed repeats the same formulas on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(20260123);
  // Draws from 0 to n - 1. n must not be 0, because n - 1 would wrap around to the largest size.
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // The blank stands here twice and is drawn twice as often as any other character. The sign ×
  // takes several bytes, so it is appended as a string below and not picked from here.
  const std::string alphabet = "0123456789.,+-*/:()x  ";
  int values = 0;
  for (std::size_t i = 0, n = cases(3000); i < n; ++i) {
    std::string f;
    // One formula in ten may reach 2999 characters, beyond the parser's length limit; the others
    // stay below 60. A length of 0 gives the empty formula. A run of nesting can overshoot the
    // drawn length.
    const std::size_t len = below(below(10) == 0 ? 3000 : 60);
    while (f.size() < len) {
      std::size_t pick = below(100);
      if (pick < 5)
        f.append(below(300), below(2) ? '(' : '-');  // long runs of nesting
      else if (pick < 8)
        f += "×";
      else
        f += alphabet[below(alphabet.size())];
    }
    try {
      Decimal v = MeasureFormula::evaluate(f);
      // Both entry points must agree: the same value here, none where evaluate throws.
      EXPECT_EQ(MeasureFormula::tryEvaluate(f), v);
      ++values;
    } catch (const FormatError&) {
      EXPECT_EQ(MeasureFormula::tryEvaluate(f), std::nullopt);
    }
  }
  // Guards against a generator whose formulas are all refused, which would leave the value branch
  // untested.
  EXPECT_GT(values, 0);
}

TEST(D11Fuzz, MutantsOfTheFixturesReadToFiniteSums) {
  // One mutator serves the fixtures and the chain in turn, so a changed number of mutants for one
  // input may change those of the next.
  testing::Mutator mutate(testing::d11Tokens(), 20260123);
  std::vector<std::string> inputs = testing::d11Inputs();
  for (std::size_t k = 0; k < inputs.size(); ++k)
    testing::expectEveryMutantHandled<NothingAllowed>(
        "d11", "fixture-" + std::to_string(k), inputs[k], cases(100), mutate, readFinite, 5s);
  // Chains of 10,000 references, with a link broken here and there.
  testing::expectEveryMutantHandled<NothingAllowed>("d11", "chain", testing::d11Chain(10'000),
                                                    cases(100) / 20 + 1, mutate, readFinite, 20s);
}

// Random projects of every OZ form and formula: what the export writes reads
// back by our reader without an issue, one statement a written record, with
// the written quantities.
TEST(D11Fuzz, ExportsOfRandomProjectsReadBackAsWritten) {
  std::mt19937 rng(99);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // Positions and records draw from this list independently, so a record may name an OZ the
  // project lacks, and a position may occur twice.
  const std::vector<std::string> ozs{"01.02.0010", "01.02.0020", "01.02.0020.A", "02.01.0010",
                                     "1.2.3",      "01.0010",    "Ä.1"};
  // Blank and malformed entries are intended: the export has to cope with records whose formula
  // gives no value.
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
  testing::Mutator mutate({"x", ":", "(", ")", ",", ".", "-"}, 5);
  for (std::size_t round = 0, n = cases(200); round < n; ++round) {
    Project p;
    p.name = "Zufall";
    for (std::size_t k = 0, m = 1 + below(4); k < m; ++k)
      p.positions.push_back({.oz = ozs[below(ozs.size())]});
    for (std::size_t k = 0, m = below(30); k < m; ++k) {
      std::string formula = formulas[below(formulas.size())];
      if (below(3) == 0) formula = mutate(formula);
      auto v = MeasureFormula::tryEvaluate(formula);
      // Four times in five a formula that evaluates supplies the quantity. Otherwise it is drawn
      // from -100.00 to 100.00, so formula and quantity usually disagree and the export must still
      // keep the quantity.
      Decimal q =
          v && below(5) ? *v : Decimal(static_cast<long long>(below(20001)) - 10000).div(100, 2);
      p.measurements.push_back(
          {.oz = ozs[below(ozs.size())],
           .quantity = q,
           .date = LocalDateTime(Date{2025, 1, 1 + static_cast<int>(below(28))}),
           .formula = formula,
           .location = below(3) ? "" : "Küche"});
    }
    D11Export e = D11Export::build(p, "Projekt Müller");
    D11File back = D11::read(e.text);
    // The message is built only on failure, so issues[0] is not touched while the list is empty.
    ASSERT_TRUE(back.issues.empty()) << back.issues[0].debugText() << "\n" << e.text;
    ASSERT_EQ(static_cast<int>(back.statements.size()), e.count);
    double total = 0, read = 0;
    for (const D11Position& pos : back.positions) read += pos.quantity;
    std::string mask = D11Export::maskFor(p.positions).value_or("1122PPPPI");
    // Records whose OZ does not fit the mask are left out of the expected total.
    for (const MeasurementRecord& m : p.measurements)
      if (D11Export::ozField(m.oz, mask)) total += m.quantity.toDouble();
    // Each record may lose half a unit of the third decimal. With 29 records the tolerance is
    // 0.0005 * 30 = 0.015.
    EXPECT_NEAR(read, total, 0.0005 * (e.count + 1)) << e.text;
  }
}

}  // namespace
}  // namespace korvane
