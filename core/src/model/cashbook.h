#pragma once

// A cash book: its opening, its numbered entries and the kinds of entry, and
// the rules of the till: an entry passes them before it is booked (a till
// never holds less than nothing), entries are never changed but reversed,
// the running balance, the cash count and the listing for the tax
// consultant. Entry days are compared as calendar days. The record and its
// JSON form are defined here; the rules of the till with the ledger
// (ledger/cashbook.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/model/expense.h"

namespace korvane {

enum class CashKind {
  sale,
  purchase,
  income,
  expense,
  privateIn,
  privateOut,
  transitIn,
  transitOut,
  difference,
  reversal,
};

inline constexpr std::array<EnumEntry<CashKind>, 10> kCashKinds{{
    {CashKind::sale, "sale", "Einnahme zu Rechnung"},
    {CashKind::purchase, "purchase", "Ausgabe zu Beleg"},
    {CashKind::income, "income", "Sonstige Einnahme (Barverkauf)"},
    {CashKind::expense, "expense", "Sonstige Ausgabe"},
    {CashKind::privateIn, "privateIn", "Privateinlage"},
    {CashKind::privateOut, "privateOut", "Privatentnahme"},
    {CashKind::transitIn, "transitIn", "Geldtransit: von der Bank"},
    {CashKind::transitOut, "transitOut", "Geldtransit: zur Bank"},
    {CashKind::difference, "difference", "Kassendifferenz (Kassensturz)"},
    {CashKind::reversal, "reversal", "Storno"},
}};

inline std::string_view name(CashKind k) { return enumName(kCashKinds, k); }
inline std::string_view label(CashKind k) { return enumLabel(kCashKinds, k); }
inline CashKind cashKindFromName(std::string_view n) { return enumFromName(kCashKinds, n); }
// +1 cash in, -1 cash out, 0 either way (a difference or a reversal).
int sign(CashKind k);
// The kinds a user may choose for a new entry, in declaration order.
inline constexpr std::array<CashKind, 8> kManualCashKinds{
    CashKind::sale,      CashKind::purchase,   CashKind::income,    CashKind::expense,
    CashKind::privateIn, CashKind::privateOut, CashKind::transitIn, CashKind::transitOut,
};

struct CashEntry {
  std::string id = newId();
  std::int64_t number = 0;  // within its book, from 1
  LocalDateTime date{};     // the calendar day counts
  Decimal amount{};         // above zero received, below zero paid out
  CashKind kind = CashKind::income;
  std::string text{};
  std::string receiptNumber{};
  std::optional<std::string> docId{};      // the invoice a sale settles
  std::optional<std::string> expenseId{};  // the expense a purchase settles
  std::optional<Decimal> taxRate{};        // percent, income and expense entries only
  std::optional<ExpenseCategory> category{};
  std::optional<std::string> reversesId{};
  std::optional<std::string> reversedById{};  // the one field that changes after booking
  LocalDateTime createdAt = LocalDateTime::now();

  static CashEntry fromJson(const Json& map);
  // Every key, absent values as null.
  Json toJson() const;

  // Net of the tax rate, rounded to cents; the amount itself without a rate.
  Decimal net() const;

  bool operator==(const CashEntry&) const = default;
};

// The values of a new entry as the screen gathers them; `amount` signed.
struct CashDraft {
  Decimal amount{};
  std::optional<ExpenseCategory> category{};
  LocalDateTime date = LocalDateTime::now();
  std::optional<std::string> docId{};
  std::optional<std::string> expenseId{};
  CashKind kind = CashKind::income;
  std::string receiptNumber{};
  std::optional<Decimal> taxRate{};
  std::string text{};
};

// What a cash book may be opened with besides its opening.
struct CashBookOptions {
  std::optional<std::string> id{};  // a new identifier when none
  std::string name = "Kasse";
  std::vector<CashEntry> entries{};
  std::optional<LocalDateTime> createdAt{};  // now when none
};

struct CashBook {
  std::string id;
  std::string name;
  LocalDateTime openingDate;       // the calendar day counts
  Decimal openingBalance;          // never below zero
  std::vector<CashEntry> entries;  // in booking order
  LocalDateTime createdAt;

  // ArgumentError "Anfangsbestand darf nicht negativ sein." below zero.
  CashBook(Decimal openingBalance, LocalDateTime openingDate, CashBookOptions options = {});

  static CashBook fromJson(const Json& map);
  Json toJson() const;

  // The opening balance plus every entry.
  Decimal balance() const;
  // At the end of the calendar day of `date`.
  Decimal balanceAt(const LocalDateTime& date) const;
  // A copy of the entries by calendar day, then number.
  std::vector<CashEntry> sorted() const;
  std::int64_t nextNumber() const;
  // Each entry of `sorted` with the balance after it.
  std::vector<std::pair<CashEntry, Decimal>> journal() const;

  // A new, unbooked entry numbered next. A tax rate stays only on income
  // and expense entries, a category only on expenses, the invoice only on a
  // sale and the expense only on a purchase: an entry that names an invoice
  // it does not settle would be booked as cash revenue and as its payment.
  CashEntry draft(CashDraft values) const;
  // German messages; empty when the entry may be booked.
  std::vector<std::string> validate(const CashEntry& entry) const;
  // Hints that do not keep the entry from being booked.
  std::vector<std::string> warnings(const CashEntry& entry,
                                    const LocalDateTime& now = LocalDateTime::now()) const;
  // StateError with the messages of `validate`; the book is unchanged then.
  CashEntry& add(CashEntry entry);
  // The reversal, added; dated now, or on the entry's day when that is later.
  // StateError when the entry is reversed already, is a reversal, or its
  // reversal would make the till negative.
  // The entry is found by its id among the book's own.
  CashEntry reverse(const CashEntry& entry, const LocalDateTime& now = LocalDateTime::now());
  // The difference entry of a cash count, unbooked; none when the counted
  // cash is the book's balance of that day. ArgumentError below zero.
  std::optional<CashEntry> count(const LocalDateTime& date, const Decimal& counted) const;
  // The listing, LF-separated; `to` excluded.
  std::string csv(const std::optional<LocalDateTime>& from = std::nullopt,
                  const std::optional<LocalDateTime>& to = std::nullopt) const;

  bool operator==(const CashBook&) const = default;
};

}  // namespace korvane
