// The MT940/MT942 reader on any text: it fails only with a FormatError.
// A UTF-8 text cut into pages at the first "|", where a line ends, reads as
// the whole text.

#include "fints/src/formats/mt940.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/formats/statement_readers.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

std::optional<std::vector<fints::Transaction>> read(const std::vector<std::string>& pages) {
  try {
    return fints::mt940Transactions(pages, std::string("EUR"), {});
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  try {
    for (const fints::Mt940Statement& s : fints::Mt940::parse(text)) {
      for (const fints::Transaction& t : s.transactions) {
        check(t.status == fints::TransactionStatus::booked, "Status " + t.debugText());
      }
    }
  } catch (const FormatError&) {
  }
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) {
    read({std::string(text)});
    return 0;
  }
  std::string whole(text);
  whole.erase(bar, 1);
  const auto once = read({whole});
  const std::string_view second = text.substr(bar + 1);
  // Elsewhere a cut may change the text: pages are decoded one by one, a
  // byte order mark at a page's start is dropped.
  if (bar == 0 || text[bar - 1] != '\n' || !isValidUtf8(whole) ||
      second.starts_with("\xEF\xBB\xBF"))
    return 0;
  const auto cut = read({std::string(text.substr(0, bar)), std::string(second)});
  check(once == cut, "geteilt anders gelesen");
  return 0;
}
