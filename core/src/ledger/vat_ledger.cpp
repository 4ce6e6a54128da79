#include "core/src/ledger/vat_ledger.h"

#include <array>
#include <string_view>

#include "core/src/base/money.h"

namespace korvane {
namespace {

struct BoxLabel {
  std::string_view kz;
  std::string_view label;
};

// The boxes with a base, in the order of the form.
constexpr std::array<BoxLabel, 9> kBoxes{{
    {"81", "Steuerpflichtige Umsätze 19 %"},
    {"86", "Steuerpflichtige Umsätze 7 %"},
    {"87", "Umsätze mit Nullsteuersatz (§ 12 Abs. 3 UStG)"},
    {"60", "Übrige steuerpflichtige Umsätze, Steuerschuldner Leistungsempfänger (§ 13b UStG)"},
    {"41", "Innergemeinschaftliche Lieferungen an Abnehmer mit USt-IdNr."},
    {"43", "Weitere steuerfreie Umsätze mit Vorsteuerabzug (Ausfuhr)"},
    {"48", "Steuerfreie Umsätze ohne Vorsteuerabzug"},
    {"21", "Nicht steuerbare sonstige Leistungen (EU, § 18b UStG)"},
    {"45", "Übrige nicht steuerbare Umsätze"},
}};

}  // namespace

const VatBox* LedgerVatReturn::box(std::string_view kz) const {
  for (const VatBox& b : boxes)
    if (b.kz == kz) return &b;
  return nullptr;
}

std::map<std::string, std::pair<std::string, std::string>> revenueBoxes(std::string_view chart) {
  const DatevAccounts& accounts = DatevAccounts::of(chart);
  std::map<std::string, std::pair<std::string, std::string>> out;
  for (const TaxKeyInfo& k : kTaxKeys) {
    if (!k.vatReturnBox) continue;
    out.try_emplace(accounts.revenue(k.key), std::to_string(*k.vatReturnBox), std::string(k.label));
  }
  return out;
}

LedgerVatReturn vatReturnFromLedger(const Ledger& ledger, const Date& from, const Date& to,
                                    bool withPreview) {
  const AccountChart& chart = ledger.chart();
  const std::string& name = chart.chart();
  const auto [rcIn, rcOut] = reverseChargeAccounts(name);
  const std::string out19 = vatAccountFor(name, 19, false);
  const std::string out7 = vatAccountFor(name, 7, false);
  const auto boxesOf = revenueBoxes(name);

  LedgerVatReturn r;
  std::map<std::string, Decimal> bases;
  std::map<std::string, std::vector<std::string>> accountsOf;
  Decimal tax19, tax7;
  for (const SusaRow& row : ledger.trialBalance(from, to, withPreview)) {
    const LedgerAccount a = chart.resolve(row.konto);
    const Decimal credit = row.habenZeitraum - row.sollZeitraum;
    if (a.function == AccountFunction::outputVat) {
      if (row.konto == rcOut) {
        r.kz85 += credit;
        continue;
      }
      r.outputVat += credit;
      if (row.konto == out19) tax19 += credit;
      if (row.konto == out7) tax7 += credit;
    } else if (a.function == AccountFunction::inputVat) {
      (row.konto == rcIn ? r.kz67 : r.kz66) -= credit;
    } else if (a.kind == AccountKind::revenue && !credit.isZero()) {
      std::string kz;
      if (auto it = boxesOf.find(row.konto); it != boxesOf.end())
        kz = it->second.first;
      else if (a.vatRate && *a.vatRate == 19)
        kz = "81";
      else if (a.vatRate && *a.vatRate == 7)
        kz = "86";
      if (kz.empty()) {
        r.unassigned.push_back({row.konto, a.name, credit});
        continue;
      }
      bases[kz] += credit;
      accountsOf[kz].push_back(row.konto);
    }
  }
  for (const BoxLabel& b : kBoxes) {
    auto it = bases.find(std::string(b.kz));
    if (it == bases.end()) continue;
    VatBox box{.kz = std::string(b.kz),
               .bezeichnung = std::string(b.label),
               .bemessungsgrundlage = it->second,
               .konten = accountsOf[it->first]};
    if (b.kz == "81") box.steuer = tax19;
    if (b.kz == "86") box.steuer = tax7;
    r.boxes.push_back(std::move(box));
  }
  if (!r.kz85.isZero()) r.kz84 = roundHalfUp(exactOrCut(r.kz85 * 100, 19));
  return r;
}

}  // namespace korvane
