// Receipt recognition on any text (a PDF's text layer or OCR): it never
// fails, the amounts it proposes read back, the VAT ids and IBANs it takes
// are in their compact form and never the firm's own.

#include "core/src/receipts/receipt_recognition.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  static const std::vector<std::string> ownIbans{"DE89370400440532013000"};
  static const std::vector<std::string> ownNames{"Muster Bau GmbH"};
  static const std::vector<std::string> ownVatIds{"DE123456789"};
  const RecognizedReceipt r = parseReceiptText(text, "RE-2026-0042.pdf", ownIbans, ownNames,
                                               ownVatIds, kSourceOcr, Date{2026, 3, 5});
  if (r.gross) fuzz::checkRoundTrip(*r.gross);
  for (const ReceiptTax& t : r.taxes) {
    fuzz::checkRoundTrip(t.net);
    fuzz::checkRoundTrip(t.rate);
  }
  check(r.iban != ownIbans[0] && r.supplierVatId != ownVatIds[0], "eigene Angaben als Lieferant");
  check(r.iban.find(' ') == std::string::npos, "IBAN nicht kompakt: " + r.iban);
  if (r.date) check(Date::isValid(r.date->year, r.date->month, r.date->day), "Datum");
  return 0;
}
