#pragma once

// The code lists a received e-invoice must use wherever the EN 16931 rules
// the receivers run (BR-CL-01 to BR-CL-26) check a code against one
// (generated, see einvoice_code_lists.cpp). Where the CII and the UBL rules
// name different lists, each syntax has its own. Each list is sorted.

#include <algorithm>
#include <span>
#include <string_view>

namespace korvane::einvoice_codes {

extern const std::span<const std::string_view> kCiiTypeCodes;              // UNTDID 1001 subset
extern const std::span<const std::string_view> kUblInvoiceTypeCodes;       // of a UBL Invoice
extern const std::span<const std::string_view> kUblCreditNoteTypeCodes;    // of a UBL CreditNote
extern const std::span<const std::string_view> kCurrencyCodes;             // ISO 4217 alpha-3
extern const std::span<const std::string_view> kCiiVatDateCodes;           // UNTDID 2475 subset
extern const std::span<const std::string_view> kUblVatDateCodes;           // UNTDID 2005 subset
extern const std::span<const std::string_view> kReferenceSchemes;          // UNTDID 1153
extern const std::span<const std::string_view> kCiiSubjectCodes;           // UNTDID 4451
extern const std::span<const std::string_view> kUblSubjectCodes;           // UNTDID 4451
extern const std::span<const std::string_view> kIdentifierSchemes;         // ISO 6523 ICD
extern const std::span<const std::string_view> kClassificationSchemes;     // UNTDID 7143
extern const std::span<const std::string_view> kCiiCountryCodes;           // ISO 3166-1 alpha-2
extern const std::span<const std::string_view> kUblCountryCodes;           // ISO 3166-1 alpha-2
extern const std::span<const std::string_view> kPaymentMeansCodes;         // UNTDID 4461
extern const std::span<const std::string_view> kVatCategoryCodes;          // UNCL 5305 subset
extern const std::span<const std::string_view> kAllowanceReasonCodes;      // UNTDID 5189
extern const std::span<const std::string_view> kChargeReasonCodes;         // UNTDID 7161
extern const std::span<const std::string_view> kVatExemptionCodes;         // VATEX
extern const std::span<const std::string_view> kUnitCodes;                 // UN/ECE Rec 20 and 21
extern const std::span<const std::string_view> kMimeCodes;                 // of attachments
extern const std::span<const std::string_view> kElectronicAddressSchemes;  // EAS

inline bool listed(std::span<const std::string_view> list, std::string_view code) {
  return std::binary_search(list.begin(), list.end(), code);
}

}  // namespace korvane::einvoice_codes
