#pragma once

// The general ledger: bookings expanded into postings on accounts (VAT split
// off where a booking carries tax or touches an automatic VAT account), and
// the questions of bookkeeping answered from the postings: opening balances
// of a fiscal year, the trial balance ("Summen- und Saldenliste"), the sheet
// of one account and the balance of an account at a date.
//
// Postings are indexed by account and day with running sums, so a query
// reads ranges instead of scanning. The repository keeps one ledger: a
// changed record replaces only its own bookings (`setRecord`). Not safe for
// use from several threads; the queries fill caches.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/ledger/datev_booking.h"
#include "core/src/ledger/journal.h"
#include "core/src/ledger/ledger_accounts.h"

namespace korvane {

struct LedgerBooking {
  std::optional<std::int64_t> nr{};  // journal number of a committed booking
  DatevBooking booking{};
  bool preview = false;  // not yet committed

  friend bool operator==(const LedgerBooking&, const LedgerBooking&) = default;
};

// One side of a booking on one account; exactly one of soll and haben is
// not zero, neither is negative.
struct LedgerPosting {
  std::optional<std::int64_t> nr{};
  Date date{};
  std::string konto{};       // normalised
  std::string gegenkonto{};  // normalised
  std::string beleg{};
  std::string text{};
  Decimal soll{};
  Decimal haben{};
  std::optional<std::string> kost{};
  std::optional<std::string> kost2{};
  bool preview = false;

  // On or against an opening balance account (9000, 9008, 9009).
  bool opening() const;

  friend bool operator==(const LedgerPosting&, const LedgerPosting&) = default;
};

// The name of the carried earlier years' result, in the balance sheet and on
// the trial balance's own row for it.
inline constexpr std::string_view kCarriedResultRow = "Gewinnvortrag/Verlustvortrag";

// One row of the trial balance; amounts with debit positive.
struct SusaRow {
  std::string konto{};
  std::string bezeichnung{};
  AccountKind kind = AccountKind::expense;
  Decimal eb{};
  Decimal sollZeitraum{};
  Decimal habenZeitraum{};
  Decimal sollKumuliert{};
  Decimal habenKumuliert{};
  bool vorschau = false;  // an uncommitted posting counts in the row

  Decimal balance() const { return eb + sollKumuliert - habenKumuliert; }

  friend bool operator==(const SusaRow&, const SusaRow&) = default;
};

struct AccountSheet {
  LedgerAccount account{};
  Decimal anfang{};                                     // balance before the period
  std::vector<std::pair<LedgerPosting, Decimal>> rows;  // posting, balance after it

  Decimal debit() const;
  Decimal credit() const;
  Decimal closing() const { return anfang + debit() - credit(); }
};

// The postings of one booking, in the order account side, counter side, VAT,
// reverse-charge pair.
std::vector<LedgerPosting> expand(const DatevBooking& booking, const AccountChart& chart,
                                  std::optional<std::int64_t> nr, bool preview);

// Where the bookings of a record come from. On one day and without journal
// number, bookings follow in this order, then by record id, then in the
// order the record gives them.
enum class LedgerSource : std::uint8_t { list, document, expense, cashBook, bank, manual };

class Ledger {
 public:
  // Committed bookings of the batches in chain order, then the pending ones.
  static Ledger from(AccountChart chart, std::span<const JournalBatch> batches,
                     const std::vector<DatevBooking>& pending, int fiscalYearStartMonth);
  // Sorted by date, then journal number (none after every number); equals
  // keep the given order.
  Ledger(AccountChart chart, const std::vector<LedgerBooking>& bookings, int fiscalYearStartMonth);
  Ledger(Ledger&&) noexcept;
  Ledger& operator=(Ledger&&) noexcept;
  ~Ledger();

  const AccountChart& chart() const;
  int fiscalYearStartMonth() const;
  // In ledger order; built on first use after a change.
  const std::vector<LedgerBooking>& bookings() const;
  const std::vector<LedgerPosting>& postings() const;
  std::size_t postingCount() const;
  // The bookings of the days `from` to `to` in ledger order, read in place:
  // nothing is copied, and the pointers live until the ledger changes.
  std::vector<const LedgerBooking*> bookingsIn(const Date& from, const Date& to) const;
  // The calendar years that have a booking, ascending.
  std::vector<int> bookingYears() const;

  Date fiscalYearStart(const Date& date) const;
  // Per account, debit positive; zero balances left out.
  std::map<std::string, Decimal> openingBalances(const Date& fiscalYearStart) const;
  // The result of the earlier years that no opening booking carried into
  // the year (credit less debit on the revenue and expense accounts before
  // it): the balance-sheet accounts carry their balances, so this is what
  // their equity lacks. Zero for a year with opening bookings.
  Decimal carriedResult(const Date& fiscalYearStart) const;
  // Both days included.
  std::vector<SusaRow> trialBalance(const Date& from, const Date& to,
                                    bool withPreview = true) const;
  // The trial balance as the screens show and save it: in a year without
  // opening bookings the balance accounts carry the earlier years' result,
  // which then stands after the accounts on a row of its own (no account
  // number, the balance sheet's "Gewinnvortrag/Verlustvortrag"), so the
  // balances sum to zero. The reports that read accounts keep `trialBalance`.
  std::vector<SusaRow> shownTrialBalance(const Date& from, const Date& to,
                                         bool withPreview = true) const;
  AccountSheet sheet(std::string_view account, const Date& from, const Date& to,
                     bool withPreview) const;
  // At the end of the day.
  Decimal balanceAt(std::string_view account, const Date& date) const;

  // ---- kept up to date ----
  // The uncommitted bookings of one record replace those it had; none
  // removes the record.
  void setRecord(LedgerSource source, const std::string& id,
                 const std::vector<DatevBooking>& bookings);
  // Account names and kinds for the queries. The postings stay: a chart
  // that changes automatic VAT rates or the kind of a rated account needs
  // a new ledger.
  void setChart(AccountChart chart);

 private:
  Ledger(AccountChart chart, int fiscalYearStartMonth);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "Konto;Bezeichnung;EB-Wert;S/H;…" with CR LF after every line.
std::string trialBalanceCsv(const std::vector<SusaRow>& rows);

}  // namespace korvane
