// A receipt's PDF of any bytes, as the receipt inbox reads it: the check
// before any PDF engine opens it never fails, and what it lets through
// gives its text layer or a German reason; an e-invoice it finds is
// valid UTF-8 XML.

#include <stdexcept>

#include "core/src/base/text.h"
#include "data/src/receipt_text_io.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool engine = (ensurePdfEngine(), true);
  (void)engine;
  const std::string_view bytes = fuzz::textOf(data, size);
  const PdfCheck checked = checkPdf(bytes);
  if (checked.eInvoiceXml) {
    check(isValidUtf8(*checked.eInvoiceXml) && checked.eInvoiceXml->front() == '<',
          "eingebettetes XML");
  }
  if (checked.refusal) return 0;
  try {
    (void)pdfText(bytes);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
