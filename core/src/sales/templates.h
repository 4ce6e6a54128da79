#pragma once

// Choosing the firm's text templates and payment terms for a document.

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
#include "core/src/model/templates_record.h"

namespace korvane {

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
