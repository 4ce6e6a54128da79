#pragma once

// The bounds of a sales document's figures: as a caller from outside enters
// them (the local API), and as finalising holds every document to, on a
// device and on the sync server alike.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/model/sales_doc.h"

namespace korvane {

// The document's members as the caller's input names them, for the complaint.
struct DocBoundNames {
  std::string_view lines, quantity, price, discount, docDiscount;
};

// FormatError naming the first figure outside its bound ("positionen.menge
// ist zu groß (höchstens 1.000.000.000)"). Each position's net and their sum
// are amounts too: a quantity and a price within their bounds may still
// multiply beyond what a document can carry.
void checkDocBounds(const SalesDoc& d, const DocBoundNames& names);

// The first figure finalising refuses, named as the document editor names
// it ("Position 2: Menge ist zu groß (höchstens 1.000.000.000)"). The
// sizes only: a price imported with more places than the editor takes (an
// article at 0,01234 €) is finalised as it stands, by a device and by the
// server alike.
std::optional<std::string> finalisingBoundError(const SalesDoc& d);

}  // namespace korvane
