#pragma once

// Booking rules for recurring bank transactions without a document (fees,
// rent, insurance, tax payments), kept in order in the company settings.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// Advances, prepayments, loans and instalments.
bool mentionsAdvance(std::string_view text);

// How many of the transactions each rule matches, in the rules' order: the
// same as `matches`, each transaction's texts compared once for all rules.
std::vector<std::size_t> matchCounts(const std::vector<BankRule>& rules,
                                     const std::vector<const BankTransaction*>& transactions);

// The first rule of the list that matches a transaction with something open.
const BankRule* ruleFor(const BankTransaction& transaction, const std::vector<BankRule>& rules);

// A rule proposed from the firm's own booking history.
struct BankRuleSuggestion {
  std::string key;  // party, purpose token and booking signature
  BankRule rule;
  std::vector<BankTransaction> transactions;  // the open debits it would book now
  std::string reason;

  Decimal openSum() const;
};

// Where several earlier debits of one counterparty were booked the same way
// and similar ones are open, a rule that books those the same way. Only reads.
std::vector<BankRuleSuggestion> suggestBankRules(
    const std::vector<const BankTransaction*>& transactions,
    const std::vector<const Expense*>& expenses, const std::vector<BankRule>& rules,
    const std::set<std::string>& dismissed);

}  // namespace korvane
