#pragma once

// Invoices for the tests that have passed the EN 16931 calculation rules on
// the way: every invoice a test builds is checked where it is built, and a
// violation is reported at the test's own line.

#include <gtest/gtest.h>

#include <source_location>
#include <vector>

#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"
#include "core/src/sales/invoice.h"
#include "core/tests/support/en16931_rules.h"

namespace korvane::testing {

inline void expectEn16931(const Invoice& inv,
                          std::source_location where = std::source_location::current()) {
  std::vector<std::string> v = en16931Violations(inv);
  if (!v.empty())
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "EN 16931 verletzt (" << inv.number << "): " << ::testing::PrintToString(v);
}

// books.toInvoice(doc), checked.
inline Invoice checkedInvoice(const Books& books, const SalesDoc& doc,
                              std::source_location where = std::source_location::current()) {
  Invoice inv = books.toInvoice(doc);
  expectEn16931(inv, where);
  return inv;
}

// Checks the invoice of each document, for tests that hand documents to a
// figure built from their invoices (VAT return, dunning, texts).
inline void expectEn16931(const Books& books, const std::vector<SalesDoc>& docs,
                          std::source_location where = std::source_location::current()) {
  for (const SalesDoc& d : docs) checkedInvoice(books, d, where);
}

}  // namespace korvane::testing
