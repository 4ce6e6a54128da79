#pragma once

// Receipt recognition: the text of a supplier invoice or till receipt (a PDF's
// text layer or OCR) read into a proposal of supplier, number, dates, gross
// and net amounts per VAT rate, with German hints on what was guessed or
// missing; the merge of two readings, the proposal as an expense, and the
// pure steps of the reading pipeline. Nothing here fails on any text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/einvoice/einvoice_reader.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"

namespace korvane {

// The net amount of one VAT rate (a whole percentage: 0, 7 or 19).
struct ReceiptTax {
  Decimal net;
  Decimal rate;
  friend bool operator==(const ReceiptTax&, const ReceiptTax&) = default;
};

struct RecognizedReceipt {
  // "PDF-Text", "Texterkennung", "XRechnung", "ZUGFeRD" or "ohne Text".
  std::string source;
  std::string headText{};  // the first six lines
  std::string supplierName{};
  std::string supplierVatId{};  // "DE" and 9 digits or "ATU" and 8, compact
  std::string documentNumber{};
  std::string iban{};  // compact
  std::string bic{};
  std::string paymentReference{};
  std::optional<Date> date{};
  std::optional<Date> dueDate{};
  std::optional<Decimal> gross{};  // negative for a credit note
  std::vector<ReceiptTax> taxes{};
  std::vector<std::string> hints{};
  // The first reason an e-invoice's values are not binding; empty when they are.
  std::string eInvoiceDefect{};

  // True for a receipt taken from an e-invoice, sound or not.
  bool fromEInvoice() const;
  // True for a receipt taken from an e-invoice that passed its checks: its values are binding.
  bool structured() const;
  // This reading completed from a second one of the same file.
  RecognizedReceipt fillFrom(const RecognizedReceipt& other) const;
  // The proposal of a new expense; `now` stands in for a missing date.
  Expense toExpense(const std::vector<ContactRecord>& contacts,
                    const std::vector<std::string>& knownSuppliers,
                    const LocalDateTime& now = LocalDateTime::now()) const;
  // The supplier contact by VAT id, else by name; null when none matches.
  const ContactRecord* contactFor(const std::vector<ContactRecord>& contacts) const;
  // The shortest known supplier name whose first significant word stands in the head text.
  std::optional<std::string> knownInHead(const std::vector<std::string>& knownSuppliers) const;

  friend bool operator==(const RecognizedReceipt&, const RecognizedReceipt&) = default;
};

inline constexpr std::string_view kSourcePdfText = "PDF-Text";
inline constexpr std::string_view kSourceOcr = "Texterkennung";
inline constexpr std::string_view kSourceXRechnung = "XRechnung";
inline constexpr std::string_view kSourceZugferd = "ZUGFeRD";
inline constexpr std::string_view kSourceNone = "ohne Text";

// Reads a receipt's text (lines split at LF or CRLF). The own IBANs, names
// and VAT ids are the firm's, never taken as the supplier's. `fileName` only
// serves to find a document number that the text confirms. `today` bounds
// the plausible years and completes a till receipt's date without a year.
RecognizedReceipt parseReceiptText(std::string_view receiptText, std::string_view fileName,
                                   const std::vector<std::string>& ownIbans,
                                   const std::vector<std::string>& ownNames,
                                   const std::vector<std::string>& ownVatIds,
                                   std::string_view source = kSourcePdfText,
                                   const Date& today = Date::today());

// ISO 13616 with MOD 97-10 check digits; blanks and lower case allowed.
bool ibanValid(std::string_view text);
// Capitals, white space removed: the comparison form of IBANs and VAT ids.
std::string _compact(std::string_view text);

// Supplier names.
// The supplier's name among the normalised lines, never one of `ownNames`; empty when none.
std::string _supplierFrom(const std::vector<std::string>& lines,
                          const std::vector<std::string>& ownNames);
// Lower case, only a to z and 0 to 9 kept.
std::string _norm(std::string_view text);
// True when two party names denote the same party (the first ten characters
// of the shorter normalised name stand in the longer one).
bool samePartyName(std::string_view a, std::string_view b);

// Pure steps of the reading pipeline.
// OCR lines "page TAB x TAB y TAB height TAB text" joined into printed rows.
std::string assembleOcrRows(std::string_view output);
// Typical OCR confusions in numbers mended (O for 0, l for 1, blanks around decimal marks).
std::string cleanOcrText(std::string_view text);
// The record of an e-invoice; `embedded` when the XML came from inside a PDF.
RecognizedReceipt receiptFromEInvoice(const ReceivedInvoice& invoice, bool embedded);

// A record that says only why nothing could be read.
RecognizedReceipt unreadableReceipt(std::string hint);

}  // namespace korvane
