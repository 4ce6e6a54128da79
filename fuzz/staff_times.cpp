// The staff time imports on any bytes: the time import and the project hour
// list, each as delimited text, as the text of a printed time sheet and as
// a workbook (the first byte chooses). They fail only with a FormatError,
// and every row they give has a possible day, time and break.

#include "core/src/base/errors.h"
#include "core/src/staff/staff_io.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::textOf(data + 1, size - 1);
  const bool xlsx = data[0] & 1;
  const std::string_view name = xlsx ? "zeiten.xlsx" : "zeiten.csv";
  try {
    const std::vector<ImportedTime> times = data[0] & 2
                                                ? StaffTimeImport::read("", "zeiten.pdf", bytes)
                                                : StaffTimeImport::read(bytes, name);
    for (const ImportedTime& t : times) {
      check(Date::isValid(t.date.year, t.date.month, t.date.day), "Tag " + t.date.toIso());
      for (const auto& m : {t.start, t.end}) {
        check(!m || (*m >= 0 && *m <= 24 * 60), "Uhrzeit " + std::to_string(*m));
      }
      check(t.breakMinutes >= 0, "Pause " + std::to_string(t.breakMinutes));
      if (t.hours) fuzz::checkRoundTrip(*t.hours);
    }
  } catch (const FormatError&) {
  }
  try {
    for (const TimeSheetRow& r : TimeSheetReader::read(bytes, name)) {
      check(r.hours > 0, "Stunden " + r.hours.toString());
      check(Date::isValid(r.date.year, r.date.month, r.date.day), "Tag " + r.date.toIso());
    }
  } catch (const FormatError&) {
  }
  return 0;
}
