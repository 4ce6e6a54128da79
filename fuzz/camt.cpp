// The camt.052/053/054 reader of the bank connection on any text: it fails
// only with a FormatError, and the record budget holds.

#include "fints/src/formats/camt.h"
#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  constexpr std::int64_t limit = 1000;
  fints::RecordBudget budget(limit);
  try {
    const auto statements = fints::Camt::_parse(text, std::nullopt, budget);
    std::size_t n = 0;
    for (const fints::CamtStatement& s : statements) n += s.transactions.size();
    check(n <= static_cast<std::size_t>(limit), "mehr Buchungen als erlaubt");
  } catch (const FormatError&) {
  }
  return 0;
}
