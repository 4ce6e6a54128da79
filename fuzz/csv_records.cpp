// The contact and article import from other programs' CSV files on any
// bytes: it fails only with a FormatError, and every record it gives has
// a name.

#include "core/src/bank/csv_import.h"
#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::textOf(data, size);
  const CsvImporter importer;
  try {
    std::size_t unnamed = 0;
    for (const ContactRecord& c : importer.contacts(bytes, &unnamed)) {
      check(!c.name.empty(), "Kontakt ohne Namen");
    }
  } catch (const FormatError&) {
  }
  try {
    for (const Article& a : importer.articles(bytes)) check(!a.name.empty(), "Artikel ohne Namen");
  } catch (const FormatError&) {
  }
  return 0;
}
