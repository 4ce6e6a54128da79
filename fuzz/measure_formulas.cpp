// The measurement readers on any text: D11 files (never failing, the values
// of their statements finite or an error), the D11 expression language
// and the quantity formulas typed on site (failing only with a FormatError,
// their value reading back). The first byte chooses the reader.

#include <cmath>

#include "core/src/base/errors.h"
#include "core/src/measure/d11.h"
#include "core/src/measure/formula.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::textOf(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const D11File file = D11::read(text);
      for (const D11Statement& s : file.statements) {
        check(!s.lines.empty(), "Ansatz ohne Zeilen");
        if (s.value) check(std::isfinite(*s.value), "Wert nicht endlich");
      }
      break;
    }
    case 1:
      try {
        const double v = D11::expression(text, [](const std::string& address) -> double {
          if (address.size() > 3) throw FormatError("Adresse unbekannt");
          return 2.5;
        });
        (void)v;
      } catch (const FormatError&) {
      }
      break;
    default: {
      std::optional<Decimal> value;
      try {
        value = MeasureFormula::evaluate(text);
      } catch (const FormatError&) {
      }
      check(MeasureFormula::tryEvaluate(text) == value ||
                (!value && text.find_first_not_of(" \t") == std::string_view::npos),
            "evaluate und tryEvaluate uneins");
      if (value) fuzz::checkRoundTrip(*value);
    }
  }
  return 0;
}
