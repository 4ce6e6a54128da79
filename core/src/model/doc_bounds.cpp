#include "core/src/model/doc_bounds.h"

#include <string>

#include "core/src/base/errors.h"
#include "core/src/base/value_bounds.h"

namespace korvane {
namespace {

void check(const Decimal& value, std::string_view name, Measure measure) {
  if (auto complaint = boundError(value, measure))
    throw FormatError(std::string(name) + " " + *complaint);
}

}  // namespace

void checkDocBounds(const SalesDoc& d, const DocBoundNames& names) {
  const std::string where = std::string(names.lines) + ".";
  check(d.discountPercent, names.docDiscount, Measure::percent);
  Decimal sum;
  for (const DocLine& line : d.lines) {
    check(line.quantity, where + std::string(names.quantity), Measure::quantity);
    check(line.price, where + std::string(names.price), Measure::price);
    check(line.discountPercent, where + std::string(names.discount), Measure::percent);
    if (line.kind != LineKind::item) continue;
    const Decimal net = line.quantity * line.effectivePrice();
    check(net.roundHalfUp(2),
          where + std::string(names.quantity) + " × " + std::string(names.price), Measure::amount);
    sum += net;
  }
  check(sum.roundHalfUp(2), "Nettosumme der " + std::string(names.lines), Measure::amount);
}

}  // namespace korvane
