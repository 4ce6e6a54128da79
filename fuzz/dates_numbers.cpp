// The readers of dates and of German number entries on any text: they fail
// only with a FormatError (the number reader not at all), and what they
// read reads back from its own text.

#include "core/src/base/dates.h"
#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"
#include "ui/common/common.h"

using namespace korvane;
using fuzz::check;

namespace {

// The value, or none when the reader refuses the text with a FormatError.
template <class T>
std::optional<T> readOrNone(std::string_view text) {
  try {
    return T::parse(text);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);

  if (std::optional<Decimal> d = ui::parseDecimal(text)) {
    fuzz::checkRoundTrip(*d);
    check(ui::parseDecimal(ui::decimalText(d->roundHalfUp(4))) == d->roundHalfUp(4),
          "Eingabe liest sich nicht zurück: " + std::string(text));
  }

  if (const std::optional<Date> d = readOrNone<Date>(text)) {
    check(Date::isValid(d->year, d->month, d->day), "ungültiges Datum: " + std::string(text));
    check(readOrNone<Date>(d->toIso()) == d, "Datum liest sich nicht zurück: " + std::string(text));
  }
  if (const std::optional<LocalDateTime> t = readOrNone<LocalDateTime>(text)) {
    check(readOrNone<LocalDateTime>(t->toIso()) == t,
          "Zeitpunkt liest sich nicht zurück: " + std::string(text));
  }
  return 0;
}
