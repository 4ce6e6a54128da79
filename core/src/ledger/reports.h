#pragma once

// The result groups of the management result report (BWA). Amounts of the
// group `none` are never recorded.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/model.h"
#include "core/src/ledger/assets.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

enum class BwaGroup {
  revenue,
  otherIncome,
  material,
  personnel,
  rooms,
  insurance,
  vehicle,
  travel,
  repairs,
  depreciation,
  other,
  interest,
  incomeTax,
  none,
};

inline constexpr std::array<EnumEntry<BwaGroup>, 14> kBwaGroups{{
    {BwaGroup::revenue, "revenue", "Umsatzerlöse"},
    {BwaGroup::otherIncome, "otherIncome", "Sonstige betriebliche Erlöse"},
    {BwaGroup::material, "material", "Material-/Wareneinkauf und Fremdleistungen"},
    {BwaGroup::personnel, "personnel", "Personalkosten"},
    {BwaGroup::rooms, "rooms", "Raumkosten"},
    {BwaGroup::insurance, "insurance", "Versicherungen, Beiträge, Abgaben"},
    {BwaGroup::vehicle, "vehicle", "Fahrzeugkosten"},
    {BwaGroup::travel, "travel", "Werbe- und Reisekosten"},
    {BwaGroup::repairs, "repairs", "Reparatur und Instandhaltung"},
    {BwaGroup::depreciation, "depreciation", "Abschreibungen"},
    {BwaGroup::other, "other", "Sonstige Kosten"},
    {BwaGroup::interest, "interest", "Zinsen und ähnliche Aufwendungen"},
    {BwaGroup::incomeTax, "incomeTax", "Steuern vom Einkommen und vom Ertrag"},
    {BwaGroup::none, "none", ""},
}};

inline std::string_view name(BwaGroup g) { return enumName(kBwaGroups, g); }
inline std::string_view label(BwaGroup g) { return enumLabel(kBwaGroups, g); }
inline BwaGroup bwaGroupFromName(std::string_view n) { return enumFromName(kBwaGroups, n); }

// The group of an account number by the ranges of the chart (SKR04 when the
// name is "SKR04", else SKR03); a number that is no integer is `none`.
BwaGroup bwaGroupOf(std::string_view account, std::string_view chart);

class Books;

// One line of the BWA or GuV lists.
struct ResultRow {
  std::string label;
  Decimal amount;
  bool total = false;

  friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

// The preliminary result of a period, straight from the business records and
// net of VAT: revenues as earned, costs as spent.
class ResultReport {
 public:
  struct AccountAmount {
    std::string label;
    Decimal amount;
  };

  // The half-open period [from, to); a caller thinking in a last day passes
  // the day after it. Any ranges of the records do.
  template <class Assets, class BankTransactions, class CashBooks, class Documents, class Expenses>
  static ResultReport build(const Books& books, const Assets& assets,
                            const BankTransactions& bankTransactions, const CashBooks& cashBooks,
                            const Documents& documents, const Expenses& expenses,
                            const LocalDateTime& from, const LocalDateTime& to) {
    ResultReport r(books, from, to);
    std::vector<const SalesDoc*> docs;
    for (const SalesDoc& d : documents) docs.push_back(&d);
    r.addDocuments(docs);
    std::unordered_set<std::string> capitalised;
    for (const FixedAsset& a : assets)
      if (a.expenseId) capitalised.insert(*a.expenseId);
    for (const Expense& e : expenses)
      if (!capitalised.contains(e.id)) r.addExpense(e);
    for (const CashBook& c : cashBooks) r.addCashBook(c);
    for (const BankTransaction& t : bankTransactions) r.addBankTransaction(t);
    for (const FixedAsset& a : assets) r.addAsset(a);
    return r;
  }

  ResultReport() = default;

  // Nothing for the group `none` or a zero amount.
  void add(BwaGroup group, const std::string& account, const std::string& label,
           const Decimal& amount);
  Decimal of(BwaGroup group) const;

  const std::map<BwaGroup, Decimal>& totals() const { return totals_; }
  // In the order the accounts were first recorded.
  const std::vector<std::pair<std::string, AccountAmount>>& accounts() const { return accounts_; }
  const std::unordered_map<std::string, BwaGroup>& accountGroups() const { return accountGroups_; }

  Decimal revenue() const { return of(BwaGroup::revenue); }
  Decimal grossProfit() const;
  Decimal operatingGrossProfit() const;
  Decimal costs() const;
  Decimal operatingResult() const;
  Decimal resultBeforeTax() const;
  Decimal result() const;

  std::vector<ResultRow> bwaRows() const;
  std::vector<ResultRow> guvRows() const;

 private:
  ResultReport(const Books& books, const LocalDateTime& from, const LocalDateTime& to);
  bool inPeriod(const LocalDateTime& date) const { return date >= from_ && date < to_; }
  // In their order; the VAT groups of those in the period are computed together.
  void addDocuments(const std::vector<const SalesDoc*>& documents);
  void addExpense(const Expense& expense);
  void addCashBook(const CashBook& book);
  void addBankTransaction(const BankTransaction& transaction);
  void addAsset(const FixedAsset& asset);

  const Books* books_ = nullptr;
  std::string chart_;
  LocalDateTime from_;
  LocalDateTime to_;
  std::map<BwaGroup, Decimal> totals_;
  std::vector<std::pair<std::string, AccountAmount>> accounts_;
  std::unordered_map<std::string, std::size_t> accountIndex_;
  std::unordered_map<std::string, BwaGroup> accountGroups_;
};

}  // namespace korvane
