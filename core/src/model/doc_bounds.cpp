/*
 * Walks the figures of a sales document in a fixed order and hands each one, with its name and
 * measure, to a check. Both entry points share this walk and differ in the check: one throws at
 * the first figure out of bounds, the other remembers the first that is too large and returns it
 * as text.
 */
#include "core/src/model/doc_bounds.h"

#include <functional>
#include <string>

#include "core/src/base/errors.h"
#include "core/src/base/value_bounds.h"
#include "core/src/model/doc_reader.h"

namespace korvane {
namespace {

using Check = std::function<void(const Decimal&, const std::string&, Measure)>;

// Passes each figure of the document to `check`, named by `names` after
// the position's prefix `where(n)` (n counted from 1); their sum as `sum`.
void eachFigure(const SalesDoc& d, const DocBoundNames& names,
                const std::function<std::string(std::size_t)>& where, const std::string& sum,
                const Check& check) {
  check(d.discountPercent, std::string(names.docDiscount), Measure::percent);
  Decimal total;
  std::size_t n = 0;
  for (const DocLine& line : d.lines) {
    const std::string at = where(++n);
    check(line.quantity, at + std::string(names.quantity), Measure::quantity);
    check(line.price, at + std::string(names.price), Measure::price);
    check(line.discountPercent, at + std::string(names.discount), Measure::percent);
    // Lines of other kinds have their own figures checked above but add nothing to the sum.
    if (line.kind != LineKind::item) continue;
    const Decimal net = line.quantity * line.effectivePrice();
    // Rounded for the check only; the sum takes the unrounded net. Three at an effective price of
    // 0.333 are checked as 1.00 but add 0.999.
    check(net.roundHalfUp(2), at + std::string(names.quantity) + " × " + std::string(names.price),
          Measure::amount);
    total += net;
  }
  check(total.roundHalfUp(2), sum, Measure::amount);
}

}  // namespace

void checkDocBounds(const SalesDoc& d, const DocBoundNames& names) {
  const std::string lines(names.lines);
  // The prefix ignores the position number, so every line's figures carry the same name.
  eachFigure(
      d, names, [&](std::size_t) { return lines + "."; }, "Nettosumme der " + lines,
      [](const Decimal& value, const std::string& name, Measure measure) {
        if (auto complaint = boundError(value, measure)) throw FormatError(name + " " + *complaint);
      });
}

std::optional<std::string> finalisingBoundError(const SalesDoc& d) {
  namespace n = doc_names;
  std::optional<std::string> first;
  eachFigure(
      d, {n::position, n::quantity, n::price, n::discount, n::docDiscount},
      [](std::size_t at) { return std::string(n::position) + " " + std::to_string(at) + ": "; },
      "Nettosumme", [&](const Decimal& value, const std::string& name, Measure measure) {
        // The check cannot stop the walk, so `first` guards the earliest complaint from later
        // ones. Comparing the absolute value catches large negative figures too.
        if (!first && value.abs() > boundOf(measure).max)
          first = name + " " + boundError(value, measure).value_or("");
      });
  return first;
}

}  // namespace korvane
