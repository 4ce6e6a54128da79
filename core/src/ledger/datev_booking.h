#pragma once

// The one booking record of the books and the generator that turns the
// firm's business records into bookings: finalised sales documents with their
// payments, expenses with their payments, cash books and allocated bank
// transactions. The ledger expands the bookings into postings, the journal
// numbers and seals them, the DATEV batch file writes them.
//
// The generator works one record at a time, and no booking of a record
// depends on another record, so a changed record can be booked anew alone.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/ledger/ledger_accounts.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/tax_key.h"
#include "core/src/sales/rate_parts.h"

namespace korvane {

class Books;
struct ContactRecord;
struct Project;

struct DatevBooking {
  Date date{};             // "Belegdatum"
  std::string account{};   // "Konto"
  std::string counter{};   // "Gegenkonto"
  Decimal amount{};        // never negative when generated; gross when `tax` is part of it
  bool debit = true;       // true: `account` is debited ("S") and `counter` credited
  std::string document{};  // "Belegfeld 1"
  std::string text{};      // "Buchungstext"
  std::optional<std::string> kost{};
  std::optional<std::string> kost2{};
  // The VAT contained in `amount`; none lets the ledger derive it from an
  // automatic VAT account, zero keeps it from doing so.
  std::optional<Decimal> tax{};
  std::optional<std::string> taxAccount{};
  bool taxOnCounter = false;          // the counter side receives amount minus tax
  std::optional<Decimal> rcTax{};     // § 13b UStG, on the pair of 13b VAT accounts
  std::string bu{};                   // DATEV BU key; empty for none
  std::optional<std::string> guid{};  // document link ("Beleglink")

  friend bool operator==(const DatevBooking&, const DatevBooking&) = default;
};

// The special accounts of one standard chart.
struct DatevAccounts {
  std::string_view chart;  // "SKR03" or "SKR04"
  std::array<std::string_view, kTaxKeys.size()> revenueByKey;
  std::string_view bank;
  std::string_view cash;
  std::string_view transit;
  std::string_view privateDeposits;
  std::string_view privateWithdrawals;
  std::string_view vatPrepayment;
  std::string_view withholdingTax;  // construction withholding tax kept by a customer
  std::string_view badDebt;
  // Cash discounts and rounding rests, by the VAT rate they reduce: 19 %,
  // 7 % and, for every other rate, the account without automatic VAT.
  std::string_view discountGranted;
  std::string_view discountGranted7;
  std::string_view discountGrantedPlain;
  std::string_view discountReceived;
  std::string_view discountReceived7;
  std::string_view discountReceivedPlain;
  std::string_view otherExpenses;
  std::string_view bankFees;
  // Parties without a contact book on these; no contact ever holds them.
  std::string_view collectiveDebtor;
  std::string_view collectiveCreditor;

  static const DatevAccounts& skr03();
  static const DatevAccounts& skr04();
  // SKR04 exactly when the name is "SKR04".
  static const DatevAccounts& of(std::string_view chart);

  std::string revenue(TaxKey key) const {
    return std::string(revenueByKey[static_cast<std::size_t>(key)]);
  }
  std::string discountGrantedAt(const Decimal& rate) const;
  std::string discountReceivedAt(const Decimal& rate) const;
};

// The VAT account of a rate: 19 and 7 have their own, any other rate the
// general one; `input` selects input VAT.
std::string vatAccountFor(std::string_view chart, const Decimal& rate, bool input);
// (input VAT account, output VAT account) of § 13b UStG.
std::pair<std::string, std::string> reverseChargeAccounts(std::string_view chart);
// The DATEV BU key of a rate on a booking whose tax-side account is
// `taxSide`: empty when that account's automatic rate is the rate, else 9/8
// (input VAT 19/7 %), 3/2 (output VAT 19/7 %), empty at any other rate.
std::string buKeyFor(const LedgerAccount& taxSide, const Decimal& rate, bool input);
// DATEV's key of a purchase whose tax the firm owes under § 13b Abs. 2 UStG
// (construction work and the other domestic cases): "94" books 19 % input
// and output VAT, "91" 7 %; empty at any other rate.
std::string reverseChargeBuKey(const Decimal& rate);
// The last eight characters of a record identifier, its random part (the
// start is the time, shared by records made together); a shorter id whole.
std::string randomPartOf(std::string_view id);
// 36 characters in GUID form from 32-bit FNV-1a over the UTF-16 code units of
// prefix + ":" + id; the same inputs always give the same GUID.
std::string datevGuid(std::string_view prefix, std::string_view id);

// The days bookings are gathered for: `from` included, `to` excluded.
struct BookingPeriod {
  Date from{};
  Date to{};
  bool contains(const Date& d) const { return !(d < from) && d < to; }
  bool contains(const LocalDateTime& d) const { return contains(d.date()); }
};

// What the bookings of a record look up beside the record itself.
struct BookingContext {
  std::function<const ContactRecord*(std::string_view id)> contact{};
  std::function<const Project*(std::string_view id)> project{};
  // Expenses whose receipt goes along as a file get a document link.
  std::set<std::string> expensesWithFile{};
  bool linkDocuments = false;  // sales documents get a document link

  // Lookups by id over lists the caller keeps alive (any range of records).
  template <class Contacts, class Projects>
  static BookingContext over(const Contacts& contacts, const Projects& projects);
};

class DatevExporter {
 public:
  // Both must outlive the exporter.
  DatevExporter(const Books& books, const DatevAccounts& accounts);

  // The bookings of one record dated in the period, appended to `out`.
  void documentBookings(const SalesDoc& doc, const BookingContext& context,
                        const BookingPeriod& period, std::vector<DatevBooking>& out) const;
  void expenseBookings(const Expense& expense, const BookingContext& context,
                       const BookingPeriod& period, std::vector<DatevBooking>& out) const;
  void cashBookBookings(const CashBook& book, const BookingPeriod& period,
                        std::vector<DatevBooking>& out) const;
  void bankBookings(const BankTransaction& tx, const BookingPeriod& period,
                    std::vector<DatevBooking>& out) const;

  // Every record's bookings in this order: documents (each its VAT groups,
  // then its payments), expenses (lines, then payments), cash books, bank
  // transactions. Each argument is any range of its records.
  template <class Docs, class Expenses, class CashBooks, class Transactions>
  std::vector<DatevBooking> bookings(const Docs& documents, const Expenses& expenses,
                                     const CashBooks& cashBooks,
                                     const Transactions& bankTransactions,
                                     const BookingContext& context,
                                     const BookingPeriod& period) const {
    std::vector<DatevBooking> out;
    for (const SalesDoc& d : documents) documentBookings(d, context, period, out);
    for (const Expense& e : expenses) expenseBookings(e, context, period, out);
    for (const CashBook& b : cashBooks) cashBookBookings(b, period, out);
    for (const BankTransaction& t : bankTransactions) bankBookings(t, period, out);
    return out;
  }

  // The contact's personal account, else the collective account of the side.
  std::string debtorAccount(const ContactRecord* contact) const;
  std::string creditorAccount(const ContactRecord* contact) const;

  const DatevAccounts& accounts() const { return *accounts_; }
  const Books& books() const { return *books_; }
  // The firm's chart, whose automatic VAT rates the BU keys follow.
  const AccountChart& chart() const { return chart_; }

 private:
  std::optional<std::string> costCenter(const BookingContext& context,
                                        const std::optional<std::string>& projectId) const;

  const Books* books_;
  const DatevAccounts* accounts_;
  AccountChart chart_;  // the firm's own accounts decide automatic rates
};

template <class Contacts, class Projects>
BookingContext BookingContext::over(const Contacts& contacts, const Projects& projects) {
  auto contactIndex =
      std::make_shared<std::unordered_map<std::string_view, const ContactRecord*>>();
  for (const auto& x : contacts) contactIndex->emplace(x.id, &x);
  auto projectIndex = std::make_shared<std::unordered_map<std::string_view, const Project*>>();
  for (const auto& x : projects) projectIndex->emplace(x.id, &x);
  BookingContext c;
  c.contact = [contactIndex](std::string_view id) -> const ContactRecord* {
    auto it = contactIndex->find(id);
    return it == contactIndex->end() ? nullptr : it->second;
  };
  c.project = [projectIndex](std::string_view id) -> const Project* {
    auto it = projectIndex->find(id);
    return it == projectIndex->end() ? nullptr : it->second;
  };
  return c;
}

}  // namespace korvane
