#pragma once

// The neutral invoice shaped after EN 16931: the one view of a sales document
// from which every amount that leaves the system is taken. Built per
// operation and never stored; every total is computed from the priced lines
// and allowances on each call.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/model.h"
#include "core/src/model/party.h"
#include "core/src/model/tax_key.h"

namespace korvane {

// Invoice type code of UNTDID 1001 (BT-3).
enum class InvoiceType {
  invoice,
  creditNote,
  corrected,
  partial,
  partialConstruction,
  partialFinalConstruction,
  finalConstruction,
};

// The label column holds the type code.
inline constexpr std::array<EnumEntry<InvoiceType>, 7> kInvoiceTypes{{
    {InvoiceType::invoice, "invoice", "380"},
    {InvoiceType::creditNote, "creditNote", "381"},
    {InvoiceType::corrected, "corrected", "384"},
    {InvoiceType::partial, "partial", "326"},
    {InvoiceType::partialConstruction, "partialConstruction", "875"},
    {InvoiceType::partialFinalConstruction, "partialFinalConstruction", "876"},
    {InvoiceType::finalConstruction, "finalConstruction", "877"},
}};

inline std::string_view name(InvoiceType t) { return enumName(kInvoiceTypes, t); }
inline std::string_view code(InvoiceType t) { return enumLabel(kInvoiceTypes, t); }
// "InvoiceType.creditNote"
std::string text(InvoiceType t);

// One priced line (BG-25).
struct InvoiceLine {
  std::string id{};                                 // BT-126
  std::string name{};                               // BT-153
  std::optional<std::string> description{};         // BT-154
  std::optional<std::string> sellerItemId{};        // BT-155
  Decimal quantity{};                               // BT-129
  std::string unitCode = "C62";                     // BT-130
  Decimal netPrice{};                               // BT-146
  TaxCategory taxCategory = TaxCategory::standard;  // BT-151
  Decimal taxRate{};                                // BT-152
  std::optional<std::string> exemptionReason{};

  // Quantity times net price, rounded half-up to cents on its own.
  Decimal netAmount() const;
};

// One VAT group (BG-23).
struct TaxBreakdown {
  TaxCategory category = TaxCategory::standard;
  Decimal rate{};
  Decimal basis{};                               // BT-116
  Decimal taxAmount{};                           // BT-117
  std::optional<std::string> exemptionReason{};  // BT-120
};

// Document-level allowance (BG-20). A percentage allowance carries percent
// and base amount; a share of a fixed amount carries neither.
struct DocumentAllowance {
  Decimal amount{};  // BT-92, already rounded
  std::string reason{};
  TaxCategory taxCategory = TaxCategory::standard;
  Decimal taxRate{};
  std::optional<Decimal> percent{};
  std::optional<Decimal> baseAmount{};
};

struct PaymentInstructions {
  std::string iban{};  // empty when the firm has no bank account
  std::optional<std::string> bic{};
  std::optional<std::string> accountName{};
  std::optional<std::string> paymentTerms{};
  std::optional<Date> dueDate{};
};

struct Invoice {
  std::string number = "ENTWURF";
  Date issueDate{};
  InvoiceType type = InvoiceType::invoice;
  std::string currency = "EUR";
  Party seller{};
  Party buyer{};
  std::string buyerReference{};
  std::optional<DeliveryParty> delivery{};
  std::optional<Date> deliveryDate{};
  std::optional<Date> periodStart{};
  std::optional<Date> periodEnd{};
  std::vector<InvoiceLine> lines{};
  std::vector<DocumentAllowance> allowances{};
  PaymentInstructions paymentInstructions{};
  std::vector<std::string> notes{};
  std::optional<Decimal> prepaidAmount{};
  std::vector<std::string> precedingInvoiceNumbers{};
  // Added to the tax of one VAT group; absent or zero for ordinary documents.
  std::optional<Decimal> taxCorrection{};

  Decimal lineTotal() const;       // BT-106
  Decimal allowanceTotal() const;  // BT-107
  Decimal taxBasisTotal() const;   // BT-109
  Decimal taxTotal() const;        // BT-110
  Decimal grandTotal() const;      // BT-112
  Decimal duePayable() const;      // BT-115, may be negative

  // The VAT table after the correction.
  std::vector<TaxBreakdown> taxBreakdown() const;
  // The same before the correction.
  std::vector<TaxBreakdown> _taxBreakdown() const;

  // German findings, empty when the invoice passes; never throws.
  std::vector<std::string> validate() const;
};

// "S|19": the grouping key of a category and rate.
std::string vatGroupKey(TaxCategory category, const Decimal& rate);
// Whether two category and rate pairs have the same grouping key; a rate's
// text form is unique per value, so this compares values.
inline bool sameVatGroup(TaxCategory a, const Decimal& rateA, TaxCategory b, const Decimal& rateB) {
  return a == b && rateA == rateB;
}

}  // namespace korvane
