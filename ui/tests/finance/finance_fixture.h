#pragma once

// A firm with complete settings for the finance screens' view-model tests:
// bank transactions, invoices and expenses as a user would leave them, and
// the database as a whole, to see that a refusal changed nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/src/store.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::testing {

inline BankTransaction bankTx(const char* amount, std::string counterparty, std::string purpose,
                              const char* day = "2025-03-10") {
  return BankTransaction{.date = LocalDateTime(Date::parse(day)),
                         .amount = Decimal::parse(amount),
                         .counterparty = std::move(counterparty),
                         .purpose = std::move(purpose),
                         .accountIban = "DE02120300000000202051"};
}

class FinanceScreens : public DocScreens {
 protected:
  // Stored through the import: rules and automatic matching run.
  BankTransaction& imported(const BankTransaction& t) {
    store().importBank({t});
    return *store().bankTx.find(t.id);
  }
  // A finalised invoice of one line: `net` at 19 %.
  SalesDoc& invoice(const char* net, const std::string& buyer = "Bauherr Meier",
                    const char* day = "2025-03-01") {
    SalesDoc d{.type = DocType::invoice};
    d.buyerName = buyer;
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.date = LocalDateTime(Date::parse(day));
    d.lines.push_back(
        DocLine{.name = "Fliesenarbeiten", .quantity = 1, .price = Decimal::parse(net)});
    store().saveDoc(d);
    return store().finalizeDoc(d);
  }
  // A stored expense of one line: `net` at `rate` %.
  Expense& expense(const std::string& supplier, const char* net, const char* day = "2025-03-05",
                   const char* rate = "19") {
    Expense e;
    e.supplierName = supplier;
    e.date = LocalDateTime(Date::parse(day));
    e.lines.push_back(ExpenseLine{.net = Decimal::parse(net), .taxRate = Decimal::parse(rate)});
    return store().saveExpense(e);
  }
  // The database file as it lies on disk: a refusal leaves it byte for byte.
  std::string database() const {
    std::ifstream f(repo->path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The last notice.
  std::string notice() const { return notices->last(); }
};

}  // namespace korvane::testing
