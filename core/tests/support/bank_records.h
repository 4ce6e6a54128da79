#pragma once

// Small records for the bank tests: finalised invoices whose open amount is
// their gross (0 % tax), bank transactions and expenses at 0 %.

#include <string>

#include "core/src/model/bank_transaction.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"

namespace korvane::testing {

inline LocalDateTime isoDay(const char* iso) { return LocalDateTime(Date::parse(iso)); }

inline SalesDoc openInvoice(const std::string& id, const std::string& number, const char* gross,
                            const char* date = "2025-03-01",
                            const std::string& buyer = "Bau GmbH") {
  SalesDoc d;
  d.id = id;
  d.type = DocType::invoice;
  d.status = DocStatus::open;
  d.number = number;
  d.date = isoDay(date);
  d.finalizedAt = d.date;
  d.buyerName = buyer;
  DocLine line;
  line.name = "Leistung";
  line.price = Decimal::parse(gross);
  line.taxKey = TaxKey::pvZero;
  d.lines.push_back(line);
  return d;
}

inline BankTransaction bankTx(const char* amount, const std::string& purpose,
                              const std::string& counterparty = "", const char* date = "2025-03-10",
                              const std::string& id = "") {
  BankTransaction t;
  if (!id.empty()) t.id = id;
  t.amount = Decimal::parse(amount);
  t.purpose = purpose;
  t.counterparty = counterparty;
  t.date = isoDay(date);
  return t;
}

inline Expense openExpense(const std::string& id, const std::string& supplier,
                           const std::string& number, const char* gross,
                           const char* date = "2025-03-01") {
  Expense e;
  e.id = id;
  e.supplierName = supplier;
  e.documentNumber = number;
  e.date = isoDay(date);
  e.lines.push_back(ExpenseLine{.net = Decimal::parse(gross), .taxRate = 0});
  return e;
}

}  // namespace korvane::testing
