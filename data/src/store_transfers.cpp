#include <map>

#include "core/src/bank/sepa_transfer.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "data/src/store.h"

namespace korvane {

namespace {

std::string upperTrimmed(std::string_view s) {
  std::string out(trimSpace(s));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

void Store::markTransfersPrepared(const std::vector<TransferOrder>& orders,
                                  const LocalDateTime& now) {
  _require(Permission::financeWrite);
  const bool takeOverBank = can(Permission::contactsWrite);
  struct Audit {
    std::string entity, id, action, detail;
  };
  // Changed copies by id; the cache takes them only after the commit.
  std::map<std::string, Expense> changedExpenses;
  std::map<std::string, ContactRecord> changedContacts;
  std::vector<Audit> audits;
  for (const TransferOrder& order : orders) {
    const std::string transferId = newId();
    const std::string iban = compactIban(order.iban);
    const std::string bic = upperTrimmed(order.bic);
    for (const std::string& expenseId : order.expenseIds) {
      auto it = changedExpenses.find(expenseId);
      if (it == changedExpenses.end()) {
        const Expense* cached = expenses.find(expenseId);
        if (!cached) continue;
        it = changedExpenses.emplace(expenseId, *cached).first;
      }
      Expense& e = it->second;
      e.transferPreparedAt = now;
      e.transferId = transferId;
      auto part = order.parts.find(expenseId);
      e.transferPart = part != order.parts.end()      ? part->second
                       : order.expenseIds.size() == 1 ? order.amount
                                                      : Decimal();
      if (e.iban.empty()) e.iban = iban;
      if (e.bic.empty() && !bic.empty()) e.bic = bic;
      audits.push_back({"expense", e.id, "Überweisung vorbereitet",
                        order.name + " " + fmtDe(order.amount) + " €, IBAN " + formatIban(iban)});

      if (!takeOverBank || !e.contactId) continue;
      auto c = changedContacts.find(*e.contactId);
      if (c == changedContacts.end()) {
        const ContactRecord* cached = contacts.find(*e.contactId);
        if (!cached || cached->iban == iban) continue;
        c = changedContacts.emplace(cached->id, *cached).first;
      } else if (c->second.iban == iban) {
        continue;
      }
      c->second.iban = iban;
      c->second.bic = bic;
      audits.push_back({"contact", c->second.id, "Bankverbindung übernommen", formatIban(iban)});
    }
  }
  _write([&](Client t) {
    for (const auto& [id, e] : changedExpenses) _put("expenses", id, e.toJson(), t);
    for (const auto& [id, c] : changedContacts) _put("contacts", id, c.toJson(), t);
    for (const Audit& a : audits) _log(a.entity, a.id, a.action, a.detail, t);
  });
  for (auto& [id, e] : changedExpenses) *expenses.find(id) = std::move(e);
  for (auto& [id, c] : changedContacts) *contacts.find(id) = std::move(c);
  _notify();
}

}  // namespace korvane
