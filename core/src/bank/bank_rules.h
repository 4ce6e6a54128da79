#pragma once

// Matching bank transactions against the booking rules, and rules proposed
// from the firm's booking history.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/bank_rules_record.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/expense.h"

namespace korvane {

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
