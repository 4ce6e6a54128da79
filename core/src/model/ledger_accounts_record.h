#pragma once

// Accounts of the firm's books and its cost centres, as the company settings
// keep them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/model.h"

namespace korvane {

enum class AccountKind {
  asset,
  equity,
  liability,
  revenue,
  expense,
  statistical,
  debtor,
  creditor
};

inline constexpr std::array<EnumEntry<AccountKind>, 8> kAccountKinds{{
    {AccountKind::asset, "asset", "Aktiva"},
    {AccountKind::equity, "equity", "Eigenkapital"},
    {AccountKind::liability, "liability", "Passiva"},
    {AccountKind::revenue, "revenue", "Ertrag"},
    {AccountKind::expense, "expense", "Aufwand"},
    {AccountKind::statistical, "statistical", "Vortrag/statistisch"},
    {AccountKind::debtor, "debtor", "Debitor"},
    {AccountKind::creditor, "creditor", "Kreditor"},
}};

enum class AccountFunction {
  none,
  bank,
  cash,
  transit,
  receivables,
  payables,
  outputVat,
  inputVat,
  vatPrepayment,
  discountGranted,
  discountReceived,
  badDebt,
  privateAccount,
  openingBalance,
  workInProgress,
  advancesReceived,
};

inline constexpr std::array<EnumEntry<AccountFunction>, 16> kAccountFunctions{{
    {AccountFunction::none, "none", ""},
    {AccountFunction::bank, "bank", "Bank"},
    {AccountFunction::cash, "cash", "Kasse"},
    {AccountFunction::transit, "transit", "Geldtransit"},
    {AccountFunction::receivables, "receivables", "Forderungen (Sammelkonto)"},
    {AccountFunction::payables, "payables", "Verbindlichkeiten (Sammelkonto)"},
    {AccountFunction::outputVat, "outputVat", "Umsatzsteuer"},
    {AccountFunction::inputVat, "inputVat", "Vorsteuer"},
    {AccountFunction::vatPrepayment, "vatPrepayment", "Umsatzsteuer-Vorauszahlungen"},
    {AccountFunction::discountGranted, "discountGranted", "Gewährte Skonti"},
    {AccountFunction::discountReceived, "discountReceived", "Erhaltene Skonti"},
    {AccountFunction::badDebt, "badDebt", "Forderungsverluste"},
    {AccountFunction::privateAccount, "privateAccount", "Privat/Gesellschafter"},
    {AccountFunction::openingBalance, "openingBalance", "Saldenvorträge"},
    {AccountFunction::workInProgress, "workInProgress", "Unfertige Leistungen"},
    {AccountFunction::advancesReceived, "advancesReceived", "Erhaltene Anzahlungen"},
}};

enum class AccountSource { standard, advisor, own };

inline constexpr std::array<EnumEntry<AccountSource>, 3> kAccountSources{{
    {AccountSource::standard, "standard", "Vorgabe"},
    {AccountSource::advisor, "advisor", "Kanzlei"},
    {AccountSource::own, "own", "eigenes"},
}};

inline std::string_view name(AccountKind v) { return enumName(kAccountKinds, v); }
inline std::string_view label(AccountKind v) { return enumLabel(kAccountKinds, v); }
inline std::string_view name(AccountFunction v) { return enumName(kAccountFunctions, v); }
inline std::string_view label(AccountFunction v) { return enumLabel(kAccountFunctions, v); }
inline std::string_view name(AccountSource v) { return enumName(kAccountSources, v); }
inline std::string_view label(AccountSource v) { return enumLabel(kAccountSources, v); }
// Asset, equity, liability, debtor and creditor accounts.
bool isBalanceSheet(AccountKind k);

struct LedgerAccount {
  std::string number{};
  std::string name{};
  AccountKind kind = AccountKind::expense;
  AccountFunction function = AccountFunction::none;
  std::optional<Decimal> vatRate{};  // automatic VAT rate in percent
  AccountSource source = AccountSource::own;
  bool active = true;

  // Lenient but for "name" and "active": unknown enum names, a number that is
  // no text and a rate that is no decimal fall back to their defaults.
  static LedgerAccount fromJson(const Json& map);
  // "function", "vatRate" and "active" only when they differ from the default.
  Json toJson() const;
  LedgerAccount copy() const { return fromJson(toJson()); }

  friend bool operator==(const LedgerAccount&, const LedgerAccount&) = default;
};

struct CostCenter {
  std::string number{};
  std::string name{};

  // Both read as the text form of their values; missing gives "".
  static CostCenter fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const CostCenter&, const CostCenter&) = default;
};

}  // namespace korvane
