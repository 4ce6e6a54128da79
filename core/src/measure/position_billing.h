#pragma once

// What each position of a project's bill of quantities has measured, what
// the latest finalised partial or final invoice bills of it, what the
// client's review approved and cut, and what of the contract is open.
// Computed on demand; nothing is stored. The values point into the project
// and the document list they were computed from.

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane {

struct PositionBilling {
  const ProjectPosition* position = nullptr;
  Decimal measuredQuantity{};               // all counting records of the OZ
  Decimal billedQuantity{};                 // of the latest invoice's line
  Decimal billedUnitPrice{};                // that line's price, else the LV unit price
  std::optional<Decimal> reviewedAmount{};  // none when no invoice is reviewed
  std::optional<Decimal> approvedQuantity{};
  std::optional<Decimal> approvedUnitPrice{};
  std::string reason{};

  Decimal billedAmount() const;
  std::optional<Decimal> approvedAmount() const;
  Decimal cutAmount() const;
  Decimal contractAmount() const;
  // Contract less billed; 0 for a provisional position.
  Decimal openAmount() const;
};

struct ProjectBillingState {
  std::vector<PositionBilling> positions{};   // in the project's position order
  const SalesDoc* reviewedInvoice = nullptr;  // the newest billing invoice with a review
  const SalesDoc* latestInvoice = nullptr;    // the newest billing invoice
  Decimal invoicedGross{};  // amounts due, credit notes and cancellations negative
  Decimal paidTotal{};

  Decimal cut() const;
  int cutCount() const;
  Decimal approved() const;
  Decimal open() const;
  Decimal billed() const;
  Decimal measured() const;
  Decimal contract() const;
};

// The finalised, not cancelled partial and final invoices of the project,
// oldest first: by date, then by number with runs of digits by value.
std::vector<const SalesDoc*> billingInvoices(const Project& project,
                                             const SalesDocs& documents);

ProjectBillingState positionBilling(const Books& books, const Project& project,
                                    const SalesDocs& documents);

}  // namespace korvane
