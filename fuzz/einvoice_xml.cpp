// The e-invoice reader on any text: it fails only with a FormatError, and
// every amount it reads reads back from its own text.

#include "core/src/base/errors.h"
#include "core/src/einvoice/einvoice_reader.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<ReceivedInvoice> invoice;
  try {
    invoice = EInvoiceReader().read(fuzz::textOf(data, size));
  } catch (const FormatError&) {
    return 0;
  }
  fuzz::checkInvoice(*invoice);
  return 0;
}
