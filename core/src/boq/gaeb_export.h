#pragma once

// The bid of phase 84 (Angebotsabgabe): the tender file that was imported,
// edited in place with the firm's unit prices and the totals they give.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/model/project.h"

namespace korvane {

struct GaebBid {
  Bytes bytes;  // the X84 file, UTF-8
  // OZs of the price map that no item of the tender carries, in map order,
  // for the caller to warn about.
  std::vector<std::string> unmatchedOz;

  // "19 von 27 Positionen ohne Preis" for the project the bid is made from,
  // counted as its bill's header counts them; empty when none is left.
  static std::string unpricedNote(const Project& project);
};

class GaebOfferExporter {
 public:
  // The tender (GAEB DA XML of any phase) as a bid: phase 84, every priced
  // item with UP and IT (the tender's unit-price components dropped), the
  // totals of the categories and the bill recomputed, and the header naming
  // this program, its version and the time `written`; everything else written back as
  // read, but the comments ahead of the root. The bid carries no figure of the
  // tender's: an unpriced item loses its UP, components and IT, a surcharge
  // item its base, rate and amount, and what a Totals holds that cannot be
  // computed again (components, VAT split by rate, gross without a rate) is
  // left out. `prices` maps OZs as GaebImporter reads them to unit prices.
  // Throws FormatError with the importer's messages for a tender that is not
  // well-formed or lacks the award, its phase or the bill.
  static GaebBid export_(std::string_view tender, const std::map<std::string, Decimal>& prices,
                         const LocalDateTime& written = LocalDateTime::now());
  static GaebBid export_(const Bytes& tender, const std::map<std::string, Decimal>& prices,
                         const LocalDateTime& written = LocalDateTime::now()) {
    return export_(std::string_view(reinterpret_cast<const char*>(tender.data()), tender.size()),
                   prices, written);
  }
};

}  // namespace korvane
