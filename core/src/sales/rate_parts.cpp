#include "core/src/sales/rate_parts.h"

#include <algorithm>

#include "core/src/base/money.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

void addToGroup(std::vector<RateGroup>& groups, const Decimal& rate, const Decimal& gross,
                const Decimal& tax) {
  for (RateGroup& g : groups)
    if (g.rate == rate) {
      g.gross += gross;
      g.tax += tax;
      return;
    }
  groups.push_back({rate, gross, tax});
}

std::vector<RatePart> splitByRate(const std::vector<RateGroup>& groups, const Decimal& total,
                                  const Decimal& amount) {
  std::vector<RatePart> parts;
  if (total.isZero() || groups.empty()) return {{Decimal(), amount, Decimal()}};
  const Decimal share = exactOrCut(amount, total);
  Decimal sum;
  std::size_t largest = 0;
  for (const RateGroup& g : groups) {
    parts.push_back({g.rate, roundHalfUp(g.gross * share), roundHalfUp(g.tax * share)});
    sum += parts.back().amount;
    if (parts.back().amount.abs() > parts[largest].amount.abs()) largest = parts.size() - 1;
  }
  parts[largest].amount += amount - sum;
  std::erase_if(parts, [](const RatePart& p) { return p.amount.isZero(); });
  if (parts.empty()) parts.push_back({Decimal(), amount, Decimal()});
  return parts;
}

bool reducesConsideration(std::string_view method, bool sales) {
  return method == "Skonto" || method == "Rundung" || (sales && method == kWriteOffMethod);
}

bool reducesExpenseConsideration(std::string_view method) {
  return reducesConsideration(method, false);
}

std::vector<RatePart> expenseReductionByRate(const Expense& e, const Decimal& amount) {
  std::vector<RateGroup> rates;
  Decimal total;
  for (const ExpenseLine& l : e.lines) {
    addToGroup(rates, l.reverseCharge ? Decimal() : l.taxRate, l.gross(),
               l.reverseCharge ? Decimal() : l.tax());
    total += l.gross();
  }
  return splitByRate(rates, total, amount);
}

}  // namespace korvane
