#pragma once

// Reads the few facts of a received e-invoice (CII or UBL) that booking a
// supplier invoice needs, and finds such an XML inside a PDF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/einvoice/einvoice_reader_pdf.h"

namespace korvane {

// One VAT group as the document states it.
struct ReceivedTax {
  Decimal basis;
  Decimal rate;
  Decimal amount;
};

// One invoice line: name, quantity and net line amount as written.
struct ReceivedLine {
  std::string name;
  Decimal quantity;
  Decimal netAmount;
};

// Amounts keep the sign they are written with, also on credit notes.
struct ReceivedInvoice {
  bool isCreditNote = false;
  bool isReverseCharge = false;
  std::string syntax;  // "CII" or "UBL"
  std::string number;
  std::string sellerName;
  std::string buyerName;
  // CII: none without a "VA" registration; UBL: empty without a VAT scheme.
  std::optional<std::string> sellerVatId;
  std::optional<std::string> iban;
  std::optional<std::string> bic;
  std::optional<std::string> paymentReference;
  std::optional<Date> issueDate;
  std::optional<Date> dueDate;
  std::vector<ReceivedTax> taxes;
  Decimal grossTotal;
  Decimal payableAmount;
  Decimal prepaidAmount;  // paid before this invoice, zero when none is stated
  std::vector<ReceivedLine> lines;
  // Why the values are not binding, in German, the first finding first:
  // a required field of the profile (XRechnung's own among them) missing or
  // mistyped, a date in the wrong format, sums that do not add up; then the
  // root outside its syntax's namespace, the first violation of the syntax's
  // schema (CII D16B and a Factur-X profile's, or UBL 2.1), then in
  // document order each code outside the list the EN 16931 rules check it
  // against (countries, payment means, schemes, reasons, units, …).
  // Empty when the invoice passes.
  std::vector<std::string> defects;
};

class EInvoiceReader {
 public:
  // Throws FormatError for text that is not well-formed XML, for a DOCTYPE
  // (no DTD is ever processed) and for a root other than
  // CrossIndustryInvoice, Invoice or CreditNote. Nothing inside an e-invoice
  // makes it fail: missing parts give the defaults, and what the checks find
  // is listed in `defects`.
  ReceivedInvoice read(std::string_view xmlText) const;
};

}  // namespace korvane
