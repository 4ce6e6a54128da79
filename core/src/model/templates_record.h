#pragma once

// The firm's text templates and payment terms, kept in the company settings.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

enum class TextKind { head, foot, subject, mail };

inline constexpr std::array<EnumEntry<TextKind>, 4> kTextKinds{{
    {TextKind::head, "head", "Kopftext"},
    {TextKind::foot, "foot", "Fußtext"},
    {TextKind::subject, "subject", "Betreff"},
    {TextKind::mail, "mail", "E-Mail-Text"},
}};

inline std::string_view name(TextKind k) { return enumName(kTextKinds, k); }
inline std::string_view label(TextKind k) { return enumLabel(kTextKinds, k); }
inline TextKind textKindFromName(std::string_view n) { return enumFromName(kTextKinds, n); }
// "TextKind.head".
std::string textForm(TextKind k);

struct TextTemplate {
  std::string id = newId();
  std::string name{};
  TextKind kind = TextKind::head;
  std::vector<DocType> types{};  // empty means every type; no repeats, stored order
  std::string text{};            // may hold placeholders
  bool isDefault = false;

  // An unknown kind gives head; type names that no type has are dropped.
  static TextTemplate fromJson(const Json& j);
  Json toJson() const;

  bool appliesTo(DocType t) const;

  bool operator==(const TextTemplate&) const = default;
};

struct PaymentTerm {
  std::string id = newId();
  std::string name{};
  std::int64_t days = 14;
  std::optional<Decimal> skontoPercent{};
  std::optional<std::int64_t> skontoDays{};
  bool isDefault = false;

  // A cash discount percent that is no decimal reads as none.
  static PaymentTerm fromJson(const Json& j);
  Json toJson() const;

  bool hasSkonto() const { return skontoPercent && skontoPercent->sign() > 0 && skontoDays; }
  // "30 Tage netto, 2 % Skonto bei Zahlung in 10 Tagen", "sofort ohne Abzug".
  std::string summary() const;

  bool operator==(const PaymentTerm&) const = default;
};

}  // namespace korvane
