// What a bank server and the stored institute list hand over as JSON: a
// transaction of the REST bank's answer, and the saved FinTS institute list.
// Either is read or refused with a FormatError; a number out of its field's
// range is an error, never a cast. The first byte chooses the reader (even:
// the transaction, odd: the list).

#include "bank/src/bank_directory.h"
#include "bank/src/qonto_api.h"
#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Json value = Json::parse(fuzz::textOf(data + 1, size - 1), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return 0;
  try {
    if (data[0] % 2 == 0) {
      if (const auto t = QontoMapper::fromJson(value, "DE02"))
        fuzz::checkRoundTrip(t->amount);
    } else {
      const FintsDirectory d = FintsDirectory::fromJson(value);
      for (const FintsInstitute& i : d.institutes)
        check(d.find(i.blz) != nullptr, "Bankleitzahl nicht wiederzufinden: " + i.blz);
    }
  } catch (const FormatError&) {
  } catch (const std::invalid_argument&) {
    // A date the reader cannot parse.
  }
  return 0;
}
