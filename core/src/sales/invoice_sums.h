#pragma once

// The totals of an invoice in one pass over its lines, for callers that need
// only the figures and not the VAT breakdown rows.

#include "core/src/base/decimal.h"
#include "core/src/sales/invoice.h"

namespace korvane {

struct InvoiceSums {
  Decimal lineTotal{};       // as Invoice::lineTotal()
  Decimal allowanceTotal{};  // as Invoice::allowanceTotal()
  Decimal taxTotal{};        // as Invoice::taxTotal()

  Decimal taxBasisTotal() const { return lineTotal - allowanceTotal; }
  Decimal grandTotal() const { return taxBasisTotal() + taxTotal; }
};

// Each line's net amount is computed once; the figures equal those of the
// Invoice members exactly, scale included.
InvoiceSums sumsOf(const Invoice& inv);

}  // namespace korvane
