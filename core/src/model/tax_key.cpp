/*
 * Looks up names, codes, exemption texts and rates for tax categories and tax keys, and reads a
 * tax key from JSON. The lookups by key index kTaxKeys with the enum value, so table and enum must
 * keep the same order.
 */
#include "core/src/model/tax_key.h"

namespace korvane {

std::string_view name(TaxCategory c) { return enumName(kTaxCategories, c); }

TaxCategory taxCategoryFromName(std::string_view name) {
  return enumFromName(kTaxCategories, name);
}

std::string_view code(TaxCategory c) { return enumLabel(kTaxCategories, c); }

// The two categories without a text are listed instead of using a default, which lets the compiler
// warn when a new category is not handled.
std::optional<std::string_view> exemptionReason(TaxCategory c) {
  switch (c) {
    case TaxCategory::exempt:
      return "Steuerfreie Leistung nach § 4 UStG";
    case TaxCategory::reverseCharge:
      return "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)";
    case TaxCategory::intraCommunity:
      return "Steuerfreie innergemeinschaftliche Lieferung (§ 4 Nr. 1b UStG)";
    case TaxCategory::export_:
      return "Steuerfreie Ausfuhrlieferung (§ 4 Nr. 1a UStG)";
    case TaxCategory::notSubject:
      return "Nicht steuerbarer Umsatz";
    case TaxCategory::standard:
    case TaxCategory::zeroRated:
      break;
  }
  return std::nullopt;
}

const TaxKeyInfo& info(TaxKey k) {
  // The table is in enum order.
  return kTaxKeys[static_cast<std::size_t>(k)];
}

Decimal rate(TaxKey k) {
  // Parsed once, on the first call, and then reused. The array size must match kTaxKeys, since the
  // loop runs over the whole table.
  static const std::array<Decimal, 10> rates = [] {
    std::array<Decimal, 10> r{};
    for (std::size_t i = 0; i < kTaxKeys.size(); ++i) r[i] = Decimal::parse(kTaxKeys[i].rate);
    return r;
  }();
  return rates[static_cast<std::size_t>(k)];
}

// An unknown name gives standard19 and no error.
TaxKey taxKeyByName(std::string_view name) {
  for (const auto& k : kTaxKeys)
    if (k.name == name) return k.key;
  return TaxKey::standard19;
}

TaxKey taxKeyFromName(std::string_view name) { return enumFromName(kTaxKeyEntries, name); }

// Null and unknown names both end at standard19; only a value that is not text throws.
TaxKey readTaxKey(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (v.is_null()) return TaxKey::standard19;
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return taxKeyByName(v.get_ref<const std::string&>());
}

}  // namespace korvane
