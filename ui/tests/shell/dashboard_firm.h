#pragma once

// A small firm for the dashboard's tests, with figures checked by hand.

#include <optional>
#include <string>

#include "ui/tests/support_store.h"

namespace korvane::ui {

inline const LocalDateTime kNow(Date{2026, 3, 10}, 9);  // a Tuesday

inline SalesDoc invoice(std::string id, DocType type, Date date, Decimal price,
                        std::optional<Date> due = {}) {
  SalesDoc d{.type = type, .status = DocStatus::open};
  d.id = std::move(id);
  d.number = "RE-" + d.id;
  d.date = LocalDateTime(date);
  if (due) d.dueDate = LocalDateTime(*due);
  d.finalizedAt = d.date;
  d.lines.push_back(DocLine{.name = "Arbeit", .quantity = 1, .price = price});
  return d;
}

inline Payment payment(Date date, const char* amount, const char* method = "Überweisung") {
  return Payment{.date = LocalDateTime(date), .amount = Decimal::parse(amount), .method = method};
}

inline BankTransaction bankTx(Date date, Decimal amount) {
  BankTransaction t;
  t.date = LocalDateTime(date);
  t.amount = amount;
  return t;
}

// Meier owes 495 of an overdue March invoice (a Skonto of 5 does not count as
// received), Schulz paid a January invoice in March, a credit note lowers
// March, a February invoice without a name is not due yet; an offer, a draft,
// three unmatched bank transactions and an open expense.
struct SmallFirm {
  testing::TestRepository repo;
  explicit SmallFirm(const std::string& file = "dashboard-figures") : repo(file) {
    ContactRecord meier;
    meier.id = "c1";
    meier.name = "Meier GmbH";
    repo.put("contacts", meier.id, meier.toJson());
    SalesDoc a = invoice("a", DocType::invoice, {2026, 3, 2}, 500, Date{2026, 3, 5});
    a.contactId = "c1";
    a.buyerName = "Meier";
    a.payments = {payment({2026, 3, 6}, "95"), payment({2026, 3, 7}, "5", "Skonto")};
    a.status = DocStatus::partiallyPaid;
    SalesDoc b = invoice("b", DocType::invoice, {2026, 1, 15}, 1000, Date{2026, 2, 14});
    b.buyerName = "Schulz";
    b.payments = {payment({2026, 3, 3}, "1190")};
    b.status = DocStatus::paid;
    SalesDoc c = invoice("c", DocType::creditNote, {2026, 3, 4}, 100);
    c.contactId = "c1";
    SalesDoc e = invoice("e", DocType::invoice, {2026, 2, 20}, 300, Date{2026, 4, 1});
    SalesDoc offer = invoice("o", DocType::offer, {2026, 3, 1}, 200);
    SalesDoc draft{.type = DocType::invoice};
    draft.id = "draft";
    for (const SalesDoc& d : {a, b, c, e, offer, draft}) repo.put("documents", d.id, d.toJson());
    for (const BankTransaction& t :
         {bankTx({2026, 3, 8}, 50), bankTx({2026, 3, 9}, -20), bankTx({2026, 2, 27}, 30)})
      repo.put("bank", t.id, t.toJson());
    Expense x;
    x.date = LocalDateTime(Date{2026, 3, 1});
    x.lines = {ExpenseLine{.net = 100}};
    repo.put("expenses", x.id, x.toJson());
    Expense old;
    old.date = LocalDateTime(Date{2024, 6, 1});
    old.lines = {ExpenseLine{.net = 40}};
    old.payments.push_back(Payment{.date = old.date, .amount = Decimal::parse("47.60")});
    repo.put("expenses", old.id, old.toJson());
  }
};

}  // namespace korvane::ui
