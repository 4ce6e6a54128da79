#include "core/src/sales/templates.h"

#include <algorithm>

#include "core/src/model/company_settings.h"

namespace korvane {

std::string textForm(TextKind k) { return "TextKind." + std::string(name(k)); }

TextTemplate TextTemplate::fromJson(const Json& j) {
  TextTemplate t{.id = readText(j, "id")};
  if (field(j, "id").is_null()) t.id = newId();
  const Json& kind = field(j, "kind");
  if (!kind.is_null() && !kind.is_string()) throw TypeError("Feld \"kind\" ist kein Text");
  for (const auto& e : kTextKinds)
    if (kind.is_string() && e.name == kind.get_ref<const std::string&>()) t.kind = e.value;
  for (const std::string& n : readTexts(j, "types"))
    for (const auto& e : kDocTypes)
      if (e.name == n && std::find(t.types.begin(), t.types.end(), e.value) == t.types.end())
        t.types.push_back(e.value);
  t.name = readText(j, "name");
  t.text = readText(j, "text");
  t.isDefault = readBool(j, "isDefault");
  return t;
}

Json TextTemplate::toJson() const {
  Json ts = Json::array();
  for (DocType t : types) ts.push_back(korvane::name(t));
  return Json{{"id", id},    {"name", name}, {"kind", korvane::name(kind)},
              {"types", ts}, {"text", text}, {"isDefault", isDefault}};
}

bool TextTemplate::appliesTo(DocType t) const {
  return types.empty() || std::find(types.begin(), types.end(), t) != types.end();
}

PaymentTerm PaymentTerm::fromJson(const Json& j) {
  PaymentTerm p{.id = readText(j, "id")};
  if (field(j, "id").is_null()) p.id = newId();
  p.name = readText(j, "name");
  p.days = readInt(j, "days", 14);
  const Json& pct = field(j, "skontoPercent");
  Decimal d;
  if (pct.is_string() ? Decimal::tryParse(pct.get_ref<const std::string&>(), d)
                      : pct.is_number() && Decimal::tryParse(pct.dump(), d))
    p.skontoPercent = d;
  p.skontoDays = readOptInt(j, "skontoDays");
  p.isDefault = readBool(j, "isDefault");
  return p;
}

Json PaymentTerm::toJson() const {
  Json j{{"id", id}, {"name", name}, {"days", days}};
  if (skontoPercent) j["skontoPercent"] = skontoPercent->toString();
  if (skontoDays) j["skontoDays"] = *skontoDays;
  j["isDefault"] = isDefault;
  return j;
}

std::string PaymentTerm::summary() const {
  std::string s = days == 0 ? "sofort ohne Abzug" : std::to_string(days) + " Tage netto";
  if (hasSkonto()) {
    std::string pct = skontoPercent->toString();
    std::replace(pct.begin(), pct.end(), '.', ',');
    s += ", " + pct + " % Skonto bei Zahlung in " + std::to_string(*skontoDays) + " Tagen";
  }
  return s;
}

namespace TemplateLookup {

std::vector<TextTemplate> templatesFor(const CompanySettings& company, DocType type,
                                       TextKind kind) {
  std::vector<TextTemplate> out;
  for (const TextTemplate& t : company.textTemplates)
    if (t.kind == kind && t.appliesTo(type)) out.push_back(t);
  std::stable_partition(out.begin(), out.end(), [](const TextTemplate& t) { return t.isDefault; });
  return out;
}

std::optional<TextTemplate> defaultTemplate(const CompanySettings& company, DocType type,
                                            TextKind kind) {
  const TextTemplate* general = nullptr;
  for (const TextTemplate& t : company.textTemplates) {
    if (t.kind != kind || !t.isDefault || !t.appliesTo(type)) continue;
    if (!t.types.empty()) return t;
    if (!general) general = &t;
  }
  return general ? std::optional<TextTemplate>(*general) : std::nullopt;
}

std::optional<PaymentTerm> defaultPaymentTerm(const CompanySettings& company) {
  for (const PaymentTerm& t : company.paymentTerms)
    if (t.isDefault) return t;
  return std::nullopt;
}

}  // namespace TemplateLookup

namespace PaymentTermApply {

void applyPaymentTerm(SalesDoc& doc, const PaymentTerm& term) {
  if (!isInvoiceLike(doc.type)) return;
  doc.dueDate = doc.date.addDays(term.days);
  if (term.hasSkonto()) {
    doc.skontoPercent = term.skontoPercent;
    doc.skontoDays = term.skontoDays;
  } else {
    doc.skontoPercent.reset();
    doc.skontoDays.reset();
  }
}

}  // namespace PaymentTermApply

}  // namespace korvane
