#pragma once

// Payments that reduce a consideration (cash discount, rounding, write-off)
// split over its VAT rates. The ledger and the VAT return from the
// documents both split them here, so they deduct the same tax.

#include <string_view>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/model/expense.h"

namespace korvane {

// The part of a consideration at one VAT rate.
struct RateGroup {
  Decimal rate;
  Decimal gross;
  Decimal tax;
};

// A payment that reduces what an expense costs ("Skonto", "Rundung"), split
// over the expense's VAT rates: each part the payment's share of that rate's
// gross with its share of that rate's tax, in cents; the largest part takes
// the rounding rest. Reverse-charge lines count at rate 0 without tax. The
// ledger books each part with its input VAT on the discount account of its
// rate, and the VAT return from the documents deducts the same tax.
struct RatePart {
  Decimal rate;
  Decimal amount;
  Decimal tax;
};
bool reducesExpenseConsideration(std::string_view method);
std::vector<RatePart> expenseReductionByRate(const Expense& expense, const Decimal& amount);

// Adds gross and tax to the group of the rate, a new group for a new rate.
void addToGroup(std::vector<RateGroup>& groups, const Decimal& rate, const Decimal& gross,
                const Decimal& tax);
// A payment that reduces the consideration (cash discount, rounding, write-
// off) split over the rates: each part the payment's share of that rate's
// gross, its tax the share of that rate's tax, each rounded to cents; the
// largest part takes the rounding rest so the parts add up to the payment.
std::vector<RatePart> splitByRate(const std::vector<RateGroup>& groups, const Decimal& total,
                                  const Decimal& amount);
// "Skonto" and "Rundung"; for sales documents the write-off too.
bool reducesConsideration(std::string_view method, bool sales);

}  // namespace korvane
