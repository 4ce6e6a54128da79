#pragma once

// XRechnung 3.0 invoices and credit notes in OASIS UBL 2.1 syntax.

#include <string>

#include "core/src/sales/invoice.h"

namespace korvane {

struct XRechnungUblWriter {
  // The complete document: a CreditNote for a credit note, else an Invoice.
  // Refuses what a receiver would reject, as the CII writer does.
  std::string write(const Invoice& invoice) const;

  static const XRechnungUblWriter instance;
};

inline const XRechnungUblWriter XRechnungUblWriter::instance{};

}  // namespace korvane
