// Decimal::parse on any text; two numbers when the text holds a "|". What
// parse takes reads back from its own text and computes exactly.

#include "core/src/base/decimal.h"

#include <optional>

#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

bool read(std::string_view text, Decimal& out) {
  const bool ok = Decimal::tryParse(text, out);
  std::optional<Decimal> parsed;
  try {
    parsed = Decimal::parse(text);
  } catch (const FormatError&) {
  }
  check(ok == parsed.has_value() && (!ok || *parsed == out),
        "parse und tryParse uneins: " + std::string(text));
  return ok;
}

void checkOne(const Decimal& a) {
  fuzz::checkRoundTrip(a);
  check(Decimal::parse(a.toString()).toString() == a.toString(), "Text nicht fest");
  // toFixed may write more digits than parse takes (1000 before and 2 after
  // the point): compared as texts.
  check(a.toFixed(2) == a.roundHalfUp(2).toFixed(2), "toFixed und roundHalfUp uneins");
  fuzz::checkRoundTrip(a.roundHalfUp(2));
  check(a.truncate().abs() <= a.abs() && a.abs() - a.truncate().abs() < 1, "truncate");
  check(a.floor() <= a && a <= a.ceil() && a.ceil() - a.floor() <= 1, "floor und ceil");
  check(a - a == 0 && -(-a) == a && a + 0 == a && a * 1 == a, "Einselemente");
  if (!a.isZero()) {
    check(a.div(a, 2) == 1 && exactOrCut(a, a) == 1, "a / a");
  }
}

void checkTwo(const Decimal& a, const Decimal& b) {
  check(a + b == b + a && a * b == b * a, "nicht kommutativ");
  check((a + b) - b == a, "(a + b) - b");
  check(Decimal::compare(a, b) == -Decimal::compare(b, a), "compare nicht antisymmetrisch");
  check((Decimal::compare(a, b) < 0) == (a - b).isNegative(), "compare und Differenz uneins");
  check(a.timesRounded(b, 2) == (a * b).roundHalfUp(2), "timesRounded");
  if (!b.isZero()) {
    check(exactOrCut(a * b, b) == a, "exactOrCut(a * b, b)");
    const Decimal q = a.div(b, 4);
    check(q == exactOrCut(a, b, 40).roundHalfUp(4), "div und exactOrCut uneins");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  const std::size_t bar = text.find('|');
  Decimal a, b;
  if (bar == std::string_view::npos) {
    if (read(text, a)) checkOne(a);
    return 0;
  }
  if (read(text.substr(0, bar), a) && read(text.substr(bar + 1), b)) {
    checkOne(a);
    checkOne(b);
    checkTwo(a, b);
  }
  return 0;
}
