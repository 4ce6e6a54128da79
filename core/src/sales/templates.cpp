#include "core/src/sales/templates.h"

#include <algorithm>

#include "core/src/model/company_settings.h"

namespace korvane {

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
