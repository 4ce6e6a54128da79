#pragma once

// Helpers shared by the source files of Books; not part of its interface.

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/books.h"
#include "core/src/decimal.h"
#include "core/src/sales_doc.h"

namespace korvane {

// An item line that is not optional: only these reach the invoice.
inline bool isBillable(const DocLine& l) { return l.kind == LineKind::item && !l.optional; }

// German amount with the first ",00" removed: 10 gives "10", 12.5 gives "12,50".
std::string percentDe(const Decimal& v);

// a / b exactly when the quotient has a finite decimal expansion, otherwise
// cut off after ten decimal places. Throws ArgumentError for b = 0.
Decimal exactOrCut(const Decimal& a, const Decimal& b);

// UN/ECE Recommendation 20 code of a unit text of a bill of quantities
// ("Stk." gives H87, "m ²" MTK); C62 for any other.
std::string unitCodeOf(std::string_view unit);

// Bytes of every input the totals of a document depend on.
std::string totalsFingerprint(const SalesDoc& doc, bool smallBusiness);

struct Books::Totals {
  Decimal gross;
  Decimal net;
  Decimal payable;
};

struct Books::Index {
  struct Slot {
    bool valid = false;
    bool smallBusiness = false;
    Totals totals;
  };
  std::mutex mutex;
  bool built = false;  // the credit-note links below
  // Positions of the credit notes by source document and by each preceding number.
  std::unordered_map<std::string, std::vector<std::size_t>> bySource;
  std::unordered_map<std::string, std::vector<std::size_t>> byNumber;
  // For document i, notes[noteStart[i] .. noteStart[i + 1]) are the positions
  // of the credit notes that name it by source or by number, in list order;
  // whether they still count (finalised, not cancelled) is tested per query.
  std::vector<std::size_t> noteStart;
  std::vector<std::size_t> notes;
  // Totals per position of documents(); sized to the list on first use.
  std::vector<Slot> slots;
};

}  // namespace korvane
