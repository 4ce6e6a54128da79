#pragma once

// Bank statement files into bank transactions (CAMT and the CSV exports of
// German banks), which open items a payment settles (automatic matches and
// suggestions), the check of a split before it is booked, and the pairs of
// a payment and its return.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/model/bank_transaction.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane {

// Pointers to the records of a list, so that the firm's lists are passed
// without copying them.
template <class Range>
auto refsOf(const Range& records) {
  std::vector<const std::remove_cvref_t<decltype(*std::begin(records))>*> out;
  out.reserve(std::size(records));
  for (const auto& r : records) out.push_back(&r);
  return out;
}

using DocRefs = std::vector<const SalesDoc*>;
using ExpenseRefs = std::vector<const Expense*>;
using TxRefs = std::vector<const BankTransaction*>;

// ---- Statement files ----

struct BankImport {
  std::vector<BankTransaction> transactions{};
  // Line numbers (from 1) of CSV rows that gave no transaction.
  std::vector<std::size_t> unreadableLines{};
  // CSV rows marked "Umsatz vorgemerkt" (not booked yet), left out.
  std::size_t pendingSkipped = 0;
};

// The lines of a text at LF, CR LF and lone CR, numbered from 1; blank
// lines left out.
std::vector<std::pair<std::size_t, std::string_view>> csvLines(std::string_view text);

// An IBAN without any white space (also what copying from a PDF brings), in upper case.
std::string compactIban(std::string_view iban);

// Where a CSV reader stands: a double quote opens quoting only at the start
// of a field (RFC 4180); inside an unquoted field it is a literal.
struct CsvQuoting {
  bool inQuotes = false;
  bool atFieldStart = true;
  void feed(std::string_view text, char separator);
};

class BankImporter {
 public:
  // CAMT when the text starts with "<" or the name ends in ".xml", CSV
  // otherwise. Failures are FormatErrors with German messages; then nothing
  // is returned.
  BankImport parse(std::string_view bytes, std::string_view fileName) const;
  // camt.052/053: booked entries only (pending and information entries are
  // left out, as a later booked entry will bring them).
  std::vector<BankTransaction> parseCamt(std::string_view text) const;
  BankImport parseCsv(std::string_view text) const;

  // 1.234,56 and 1,234.56 both read as 1234.56; a trailing sign moves to
  // the front; currency words vanish. None when nothing is left.
  static std::optional<Decimal> parseAmount(std::string_view text);
  // d.m.yy(yy) at the start (a year below 100 is 20xx), else ISO 8601;
  // none for anything else and for a day that does not exist.
  static std::optional<LocalDateTime> parseDate(std::string_view text);
  // Strict UTF-8 without byte order mark, else Windows-1252.
  static std::string _decode(std::string_view bytes);
  // The fields of one CSV line: trimmed, quotes removed, "" inside quotes as ".
  static std::vector<std::string> _split(std::string_view line, char separator);
};

// ---- Payment matching ----

struct AutoMatch {
  std::optional<std::string> transferId{};
  BankTransaction transaction{};
  std::vector<BankAllocation> allocations{};  // they add up to the transaction's amount
  // Rounding differences to book on those documents before the allocations.
  std::map<std::string, Decimal> rounding{};
};

struct MatchSuggestion {
  const SalesDoc* doc = nullptr;
  int score = 0;  // 30 to 100
  std::string reason{};
};

class PaymentMatcher {
 public:
  explicit PaymentMatcher(const Books& books, Decimal roundingLimit = 0);

  // Credits that name open invoices whose open amounts they pay exactly (or
  // within the rounding limit); an invoice claimed twice is left to the user.
  std::vector<AutoMatch> autoMatches(const TxRefs& transactions, const DocRefs& docs);
  // Debits that execute exactly one prepared transfer.
  std::vector<AutoMatch> autoMatchesTransfers(const TxRefs& transactions,
                                              const ExpenseRefs& expenses);
  // Debits that pay one open expense in full, by number or by party and date.
  std::vector<AutoMatch> autoMatchesExpenses(const TxRefs& transactions,
                                             const ExpenseRefs& expenses);
  // Scored candidates for a credit, best first.
  std::vector<MatchSuggestion> suggest(const BankTransaction& transaction, const DocRefs& docs);
  // The same for many transactions over one list of documents, indexed once.
  std::vector<std::vector<MatchSuggestion>> suggestions(const TxRefs& transactions,
                                                        const DocRefs& docs);
  // One payment over several invoices, or empty.
  std::vector<BankAllocation> suggestSplit(const BankTransaction& transaction, const DocRefs& docs);

  // Lower case without anything but a-z and 0-9.
  static std::string _norm(std::string_view text);
  static bool _sameParty(std::string_view a, std::string_view b);
  // The normalised number in the lower-cased text, separators allowed
  // between its characters, no digit after it (nor before it when strict).
  static bool _containsNumber(std::string_view text, std::string_view number,
                              bool strictStart = false);
  // The digits as a whole run of digits in the text.
  static bool _hasNumber(std::string_view text, std::string_view digits);
  Decimal _openOf(const SalesDoc& doc);
  std::optional<DocRefs> _combo(const DocRefs& docs, const Decimal& target);

 private:
  const Books& books_;
  Decimal roundingLimit_;
  std::unordered_map<const SalesDoc*, Decimal> open_;
};

// The open documents of one list indexed once, for the suggestions of many
// transactions asked for one at a time (the rows of a list as they are
// shown): the same results as PaymentMatcher::suggest and suggestSplit.
// The matcher and the documents must outlive it.
class SuggestionIndex {
 public:
  SuggestionIndex(PaymentMatcher& matcher, const DocRefs& docs);
  ~SuggestionIndex();
  SuggestionIndex(SuggestionIndex&&) noexcept;
  SuggestionIndex& operator=(SuggestionIndex&&) noexcept;
  std::vector<MatchSuggestion> suggest(const BankTransaction& transaction) const;
  std::vector<BankAllocation> suggestSplit(const BankTransaction& transaction) const;

 private:
  struct Data;
  std::unique_ptr<Data> d_;
};

// ---- Splits and reversals ----

// Every problem of a proposed split, in German; empty when it may be booked.
// Targets are looked up by id (the first record of an id).
std::vector<std::string> validateSplit(
    const BankTransaction& transaction, const std::vector<BankAllocation>& parts,
    const Books& books, const std::function<const SalesDoc*(std::string_view)>& findDoc,
    const std::function<const Expense*(std::string_view)>& findExpense);
std::vector<std::string> validateSplit(const BankTransaction& transaction,
                                       const std::vector<BankAllocation>& parts, const Books& books,
                                       const DocRefs& docs, const ExpenseRefs& expenses);

// Pairs (debit, credit) of free transactions that cancel each other: the
// same amount with opposite signs within 14 days, the same own account, the
// same first word of the counterparty and, where both carry one, the same
// counterparty IBAN. Nearest first; each transaction in one pair at most.
std::vector<std::pair<const BankTransaction*, const BankTransaction*>> reversalPairs(
    const TxRefs& transactions);

}  // namespace korvane
