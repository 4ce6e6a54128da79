#pragma once

// An independent check of an invoice's totals against the calculation rules
// of EN 16931-1 (BR-CO-10 to BR-CO-16, with BR-CO-17 and the per-category
// rules BR-S-08 and siblings). Written from the rule texts: it reads the
// business terms as the invoice reports them and recomputes every sum itself,
// so a fault in the model's own arithmetic shows up here.

#include <map>
#include <string>
#include <vector>

#include "core/src/sales/invoice.h"

namespace korvane::testing {

inline std::vector<std::string> en16931Violations(const Invoice& inv) {
  std::vector<std::string> out;
  auto check = [&out](bool ok, const std::string& rule, const Decimal& reported,
                      const Decimal& expected) {
    if (!ok) out.push_back(rule + ": " + reported.toString() + " statt " + expected.toString());
  };
  const Decimal cent = Decimal(1, 2);

  // BT-131: invoiced quantity x item net price (price base quantity 1), no
  // line allowances or charges in this model; two decimals.
  Decimal sumLines;
  for (const InvoiceLine& l : inv.lines) {
    Decimal bt131 = l.netAmount();
    Decimal expected = (l.quantity * l.netPrice).roundHalfUp(2);
    check(bt131 == expected, "BT-131 Position " + l.id, bt131, expected);
    check(bt131.significantScale() <= 2, "BT-131 Nachkommastellen " + l.id, bt131, expected);
    sumLines += bt131;
  }
  Decimal sumAllowances;
  for (const DocumentAllowance& a : inv.allowances) sumAllowances += a.amount;
  const Decimal sumCharges;  // BT-108: this model has no document-level charges
  const Decimal bt106 = inv.lineTotal();
  const Decimal bt107 = inv.allowanceTotal();
  const Decimal bt109 = inv.taxBasisTotal();
  const Decimal bt110 = inv.taxTotal();
  const Decimal bt112 = inv.grandTotal();
  const Decimal bt113 = inv.prepaidAmount ? *inv.prepaidAmount : Decimal();
  const Decimal bt114;  // rounding amount: not used
  const Decimal bt115 = inv.duePayable();

  // BR-CO-10: Sum of Invoice line net amount = Σ Invoice line net amount.
  check(bt106 == sumLines, "BR-CO-10", bt106, sumLines);
  // BR-CO-11: Sum of allowances on document level = Σ Document level allowance amount.
  check(bt107 == sumAllowances, "BR-CO-11", bt107, sumAllowances);
  // BR-CO-12 concerns charges, of which there are none: BT-108 = 0 = Σ BT-99.
  // BR-CO-13: Invoice total amount without VAT = Σ BT-131 − BT-107 + BT-108.
  check(bt109 == sumLines - bt107 + sumCharges, "BR-CO-13", bt109, sumLines - bt107 + sumCharges);
  // BR-CO-14: Invoice total VAT amount = Σ VAT category tax amount.
  const std::vector<TaxBreakdown> table = inv.taxBreakdown();
  Decimal sumTax;
  for (const TaxBreakdown& g : table) sumTax += g.taxAmount;
  check(bt110 == sumTax, "BR-CO-14", bt110, sumTax);
  // BR-CO-15: Invoice total amount with VAT = BT-109 + BT-110.
  check(bt112 == bt109 + bt110, "BR-CO-15", bt112, bt109 + bt110);
  // BR-CO-16: Amount due for payment = BT-112 − BT-113 + BT-114.
  check(bt115 == bt112 - bt113 + bt114, "BR-CO-16", bt115, bt112 - bt113 + bt114);

  // BR-S-08 and siblings: per VAT category and rate, the taxable amount is
  // Σ line net amounts − Σ allowance amounts of that category and rate.
  for (const TaxBreakdown& g : table) {
    Decimal expected;
    for (const InvoiceLine& l : inv.lines)
      if (l.taxCategory == g.category && l.taxRate == g.rate) expected += l.netAmount();
    for (const DocumentAllowance& a : inv.allowances)
      if (a.taxCategory == g.category && a.taxRate == g.rate) expected -= a.amount;
    std::string rule = "BR-" + std::string(code(g.category)) + "-08 " + g.rate.toString();
    check(g.basis == expected, rule, g.basis, expected);
    // BR-CO-17: VAT category tax amount = taxable amount x rate / 100, rounded
    // to two decimals. A rounding correction of a taken-over document moves
    // one group by at most the correction itself.
    Decimal tax = (g.basis * g.rate * cent).roundHalfUp(2);
    Decimal slack = inv.taxCorrection ? inv.taxCorrection->abs() : Decimal();
    check((g.taxAmount - tax).abs() <= slack, "BR-CO-17 " + std::string(code(g.category)),
          g.taxAmount, tax);
  }
  return out;
}

}  // namespace korvane::testing
