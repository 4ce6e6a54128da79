#pragma once

// Tax keys: the tax treatment of a document line, an expense or a booking,
// with the category, rate, legal note and VAT return box each one implies.

#include <array>
#include <optional>
#include <string_view>

#include "core/src/base/decimal.h"
#include "core/src/base/model.h"

namespace korvane {

// UN/CEFACT duty and tax category of e-invoices.
enum class TaxCategory {
  standard,
  zeroRated,
  exempt,
  reverseCharge,
  intraCommunity,
  export_,  // stored as "export"
  notSubject,
};

inline constexpr std::array<EnumEntry<TaxCategory>, 7> kTaxCategories{{
    {TaxCategory::standard, "standard", "S"},
    {TaxCategory::zeroRated, "zeroRated", "Z"},
    {TaxCategory::exempt, "exempt", "E"},
    {TaxCategory::reverseCharge, "reverseCharge", "AE"},
    {TaxCategory::intraCommunity, "intraCommunity", "K"},
    {TaxCategory::export_, "export", "G"},
    {TaxCategory::notSubject, "notSubject", "O"},
}};

std::string_view name(TaxCategory c);
// Strict: an unknown name is an ArgumentError.
TaxCategory taxCategoryFromName(std::string_view name);
// The category code letter(s): "S", "Z", "E", "AE", "K", "G", "O".
std::string_view code(TaxCategory c);
// The exemption reason text of e-invoices; none for standard and zeroRated.
std::optional<std::string_view> exemptionReason(TaxCategory c);

enum class TaxKey {
  standard19,
  reduced7,
  pvZero,
  reverseCharge13b,
  smallBusiness19,
  exempt4,
  intraCommunity,
  euService,
  export_,  // stored as "export"
  notTaxable,
};

struct TaxKeyInfo {
  TaxKey key;
  std::string_view name;
  std::string_view label;
  TaxCategory category;
  std::string_view rate;  // percent as decimal text
  std::optional<std::string_view> exemptionNote;
  std::optional<std::string_view> hint;
  std::optional<int> vatReturnBox;
};

// Every key in selection order (the enum's order).
inline constexpr std::array<TaxKeyInfo, 10> kTaxKeys{{
    {TaxKey::standard19, "standard19", "19 %", TaxCategory::standard, "19", std::nullopt,
     std::nullopt, 81},
    {TaxKey::reduced7, "reduced7", "7 %", TaxCategory::standard, "7", std::nullopt, std::nullopt,
     86},
    {TaxKey::pvZero, "pvZero", "0 % Photovoltaik (§ 12 Abs. 3 UStG)", TaxCategory::zeroRated, "0",
     std::nullopt,
     "Nullsteuersatz nach § 12 Abs. 3 UStG (Lieferung und Installation einer "
     "Photovoltaikanlage).",
     87},
    {TaxKey::reverseCharge13b, "reverseCharge13b", "§ 13b UStG (Bauleistung)",
     TaxCategory::reverseCharge, "0", "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)",
     std::nullopt, 60},
    {TaxKey::smallBusiness19, "smallBusiness19", "Kleinunternehmer (§ 19 UStG)",
     TaxCategory::exempt, "0", "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.", std::nullopt,
     std::nullopt},
    {TaxKey::exempt4, "exempt4", "steuerfrei (§ 4 UStG)", TaxCategory::exempt, "0",
     "Steuerfreie Leistung nach § 4 UStG", std::nullopt, 48},
    {TaxKey::intraCommunity, "intraCommunity", "innergemeinschaftliche Lieferung",
     TaxCategory::intraCommunity, "0",
     "Steuerfreie innergemeinschaftliche Lieferung (§ 4 Nr. 1b UStG)", std::nullopt, 41},
    {TaxKey::euService, "euService", "EU-Leistung Reverse Charge (§ 3a UStG)",
     TaxCategory::reverseCharge, "0",
     "Steuerschuldnerschaft des Leistungsempfängers (Reverse Charge)", std::nullopt, 21},
    {TaxKey::export_, "export", "Ausfuhr Drittland", TaxCategory::export_, "0",
     "Steuerfreie Ausfuhrlieferung (§ 4 Nr. 1a UStG)", std::nullopt, 43},
    {TaxKey::notTaxable, "notTaxable", "nicht steuerbar", TaxCategory::notSubject, "0",
     "Nicht im Inland steuerbare Leistung", std::nullopt, 45},
}};

namespace detail {
constexpr std::array<EnumEntry<TaxKey>, 10> makeTaxKeyEntries() {
  std::array<EnumEntry<TaxKey>, 10> out{};
  for (std::size_t i = 0; i < kTaxKeys.size(); ++i)
    out[i] = {kTaxKeys[i].key, kTaxKeys[i].name, kTaxKeys[i].label};
  return out;
}
}  // namespace detail

// The same as an enum table (name and label) for the generic helpers.
inline constexpr std::array<EnumEntry<TaxKey>, 10> kTaxKeyEntries = detail::makeTaxKeyEntries();

const TaxKeyInfo& info(TaxKey k);
inline std::string_view name(TaxKey k) { return info(k).name; }
inline std::string_view label(TaxKey k) { return info(k).label; }
inline TaxCategory category(TaxKey k) { return info(k).category; }
Decimal rate(TaxKey k);
inline std::optional<std::string_view> exemptionNote(TaxKey k) { return info(k).exemptionNote; }
inline std::optional<std::string_view> hint(TaxKey k) { return info(k).hint; }
inline std::optional<int> vatReturnBox(TaxKey k) { return info(k).vatReturnBox; }

// The member of that exact name; standard19 for an empty or unknown name.
TaxKey taxKeyByName(std::string_view name);
// Strict: an unknown name is an ArgumentError.
TaxKey taxKeyFromName(std::string_view name);

// Reads a tax key field by name; missing, null or unknown give standard19,
// a value that is no text is a TypeError.
TaxKey readTaxKey(const Json& map, std::string_view key);

}  // namespace korvane
