#pragma once

// The bounds of a sales document's figures, for every way a document comes
// in from outside (the local API, the sync server's finalising).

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

}  // namespace korvane
