#pragma once

// The result groups of the management result report (BWA). Amounts of the
// group `none` are never recorded.

#include <array>
#include <string_view>

#include "core/src/base/model.h"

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

}  // namespace korvane
