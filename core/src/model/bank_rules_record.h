#pragma once

// Booking rules for recurring bank transactions without a document (fees,
// rent, insurance, tax payments), kept in order in the company settings.
// The record and its JSON form; matching and booking live with the bank
// rules (bank/bank_rules.h).

#include <optional>
#include <string>
#include <string_view>

#include "core/src/model/bank_transaction.h"
#include "core/src/model/expense.h"

namespace korvane {

struct BankRule {
  std::string id = newId();
  std::string name{};
  std::string counterpartyContains{};
  std::string purposeContains{};
  std::string iban{};
  std::string direction = "any";       // "any", "in" or "out"
  std::optional<Decimal> minAmount{};  // bounds of the absolute amount, inclusive
  std::optional<Decimal> maxAmount{};
  AllocationKind kind = AllocationKind::fee;
  std::string account{};  // kind account only
  std::string note{};
  bool enabled = true;
  // Kind expense only:
  std::optional<ExpenseCategory> expenseCategory{};
  std::optional<Decimal> expenseTaxRate{};
  std::string supplierName{};
  std::optional<std::string> contactId{};

  // Unknown kinds read as fee, unknown categories and amounts that are no
  // decimal as none; wrong JSON types of the other fields fail the read.
  static BankRule fromJson(const Json& map);
  Json toJson() const;

  // A rule for transactions like this one: named and filtered by its
  // counterparty ("Regel" without one), its direction, the given kind.
  static BankRule fromTransaction(const BankTransaction& transaction, AllocationKind kind);
  // At least one text filter (counterparty, purpose, IBAN) that is not blank.
  bool isValid() const;
  // Enabled, valid and every filter fits; case and runs of white space do
  // not matter. A personnel rule books no advance unless it names one itself.
  bool matches(const BankTransaction& transaction) const;
  // One German line for lists: the conditions, an arrow and what is booked.
  std::string summary() const;
  // The rule's kind over the transaction's open amount.
  BankAllocation allocationFor(const BankTransaction& transaction) const;
  // The unsaved expense for a debit, for a rule with an expense category.
  // Its gross equals the open amount: where net and rounded tax miss it by a
  // cent, the cent goes into a line at 0 % of the same category.
  Expense expenseFor(const BankTransaction& transaction) const;

  // Lower case, runs of white space as one blank, trimmed.
  static std::string _norm(std::string_view text);

  friend bool operator==(const BankRule&, const BankRule&) = default;
};

}  // namespace korvane
