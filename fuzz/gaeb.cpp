// The GAEB import (DA XML of any phase, GAEB 2000, GAEB 90) on any bytes: it
// fails only with a FormatError, and every number it reads reads back. What
// reads as a tender also goes through the bid export, every item priced:
// that fails only with a FormatError, and the bid reads again.

#include "core/src/boq/gaeb.h"
#include "core/src/base/errors.h"
#include "core/src/boq/gaeb_export.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

void checkNumber(const std::optional<Decimal>& d) {
  if (d) fuzz::checkRoundTrip(*d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::textOf(data, size);
  GaebBoq boq;
  try {
    boq = GaebImporter::parse(bytes);
  } catch (const FormatError&) {
    return 0;
  }
  checkNumber(boq.discountAmount);
  checkNumber(boq.discountPercent);
  std::map<std::string, Decimal> prices;
  for (const GaebItem& i : boq.items) {
    checkNumber(i.quantity);
    checkNumber(i.unitPrice);
    checkNumber(i.total);
    prices.emplace(i.oz, Decimal::parse("12.34"));
  }
  for (const GaebCategory& c : boq.categories) {
    checkNumber(c.discountAmount);
    checkNumber(c.discountPercent);
  }
  GaebBid bid;
  try {
    bid = GaebOfferExporter::export_(bytes, prices);
  } catch (const FormatError&) {
    return 0;
  }
  try {
    GaebImporter::parse(bid.bytes);
  } catch (const FormatError& e) {
    fuzz::finding(std::string("Angebot liest sich nicht: ") + e.what());
  }
  return 0;
}
