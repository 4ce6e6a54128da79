// Finding the e-invoice in a PDF of any bytes: it never fails, inflates no
// more than its budget, and what it finds is valid UTF-8 XML text that the
// reader reads or refuses with a FormatError.

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/einvoice/einvoice_reader_pdf.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small, so that a crafted stream costs little time per input.
  constexpr std::size_t budget = 4 << 20;
  const std::optional<std::string> xml = findEmbeddedEInvoiceXml(fuzz::textOf(data, size), budget);
  if (!xml) return 0;
  check(xml->size() <= budget && isValidUtf8(*xml) && xml->front() == '<', "eingebettetes XML");
  std::optional<ReceivedInvoice> invoice;
  try {
    invoice = EInvoiceReader().read(*xml);
  } catch (const FormatError&) {
    return 0;
  }
  fuzz::checkInvoice(*invoice);
  return 0;
}
