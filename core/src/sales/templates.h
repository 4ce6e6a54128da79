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

struct CompanySettings;

// Lookups in the firm's templates and payment terms.
namespace TemplateLookup {

// The templates of that kind that apply to the type, defaults first, else in stored order.
std::vector<TextTemplate> templatesFor(const CompanySettings& company, DocType type, TextKind kind);
// Among the defaults of that kind for the type, in stored order, the first made
// for particular types, else the first general one.
std::optional<TextTemplate> defaultTemplate(const CompanySettings& company, DocType type,
                                            TextKind kind);
// The first payment term marked default.
std::optional<PaymentTerm> defaultPaymentTerm(const CompanySettings& company);

}  // namespace TemplateLookup

namespace PaymentTermApply {

// For an invoice-like document: due date = document date + the term's days,
// and the term's cash discount, or none when the term has none.
void applyPaymentTerm(SalesDoc& doc, const PaymentTerm& term);

}  // namespace PaymentTermApply

}  // namespace korvane
