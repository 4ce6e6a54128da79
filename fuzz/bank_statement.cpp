// The statement file import (camt and the CSV exports of German banks) on
// any bytes: it fails only with a FormatError; every transaction has an
// amount that reads back and a line number of the file for what it skipped.
// (A text that starts with "<" is read as camt, whatever its name.)

#include "core/src/bank/bank.h"
#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::textOf(data, size);
  BankImport imported;
  try {
    imported = BankImporter().parse(bytes, "umsaetze.csv");
  } catch (const FormatError&) {
    return 0;
  }
  for (const BankTransaction& t : imported.transactions) fuzz::checkRoundTrip(t.amount);
  const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n') +
                                                     std::count(bytes.begin(), bytes.end(), '\r'));
  for (std::size_t line : imported.unreadableLines) {
    check(line >= 1 && line <= lines + 1, "Zeilennummer " + std::to_string(line));
  }
  return 0;
}
