#pragma once

// The code lists a received e-invoice must use for its document type,
// currencies, units and VAT categories: those of the EN 16931 rules the
// receivers run (generated, see einvoice_code_lists.cpp). Each list is sorted.

#include <algorithm>
#include <span>
#include <string_view>

namespace korvane::einvoice_codes {

extern const std::span<const std::string_view> kCiiTypeCodes;            // UNTDID 1001 subset
extern const std::span<const std::string_view> kUblInvoiceTypeCodes;     // of a UBL Invoice
extern const std::span<const std::string_view> kUblCreditNoteTypeCodes;  // of a UBL CreditNote
extern const std::span<const std::string_view> kCurrencyCodes;           // ISO 4217 alpha-3
extern const std::span<const std::string_view> kVatCategoryCodes;        // UNCL 5305 subset
extern const std::span<const std::string_view> kUnitCodes;               // UN/ECE Rec 20 and 21

inline bool listed(std::span<const std::string_view> list, std::string_view code) {
  return std::binary_search(list.begin(), list.end(), code);
}

}  // namespace korvane::einvoice_codes
