#pragma once

// The contacts and expenses of a benchmark firm, written straight through the
// engine: contact i is "contact-<i>" with number 10000 + i, so documents can
// refer to it.

#include <string>

#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "data/src/store.h"
#include "mervask/src/api/transaction.h"

namespace korvane::bench {

inline void putContactsAndExpenses(mervask::MervaskTransaction& t, int contacts, int expenses) {
  for (int i = 0; i < contacts; ++i) {
    ContactRecord c;
    c.id = "contact-" + std::to_string(i);
    c.number = std::to_string(10000 + i);
    c.name = "Kunde " + std::to_string(i);
    c.city = "Köln";
    c.debtorAccount = c.number;
    textStore("contacts").record(c.id).put(t, c.toJson());
  }
  for (int i = 0; i < expenses; ++i) {
    Expense e;
    e.id = "expense-" + std::to_string(i);
    e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
    e.date = LocalDateTime(Date::parse("2025-01-02").addDays(i % 360));
    textStore("expenses").record(e.id).put(t, e.toJson());
  }
}

}  // namespace korvane::bench
