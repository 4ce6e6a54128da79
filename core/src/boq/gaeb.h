#pragma once

// The bill of quantities as every GAEB reader returns it: the bill with its
// categories and items. Plain values built once by an importer. Beside them
// the one entry for reading GAEB files and the unit table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/decimal.h"

namespace korvane {

enum class GaebItemKind {
  normal,
  provisionalWithTotal,     // a provisional item whose total counts
  provisionalWithoutTotal,  // a provisional or contingency item whose total does not count
  notApplicable,            // marked as not to be offered
};

// One category (title, lot, section) of any level.
struct GaebCategory {
  std::string oz{};  // dotted ordinal number, such as 01.02
  std::string title{};
  std::optional<Decimal> discountPercent{};
  std::optional<Decimal> discountAmount{};
};

struct GaebItem {
  std::string oz{};  // dotted ordinal number, such as 01.02.0010; an index is the last part
  std::string shortText{};
  std::string longText{};  // lines separated by line feeds
  std::string unit{};      // as written in the file; empty when none
  std::optional<Decimal> quantity{};
  std::optional<Decimal> unitPrice{};
  std::optional<Decimal> total{};  // as stated in the file, never computed
  bool lumpSum = false;
  GaebItemKind kind = GaebItemKind::normal;
  std::optional<std::string> changeOrderNo{};  // of the item or an enclosing category
  std::vector<std::string> categoryPath{};  // titles of the enclosing categories, outermost first
};

struct GaebBoq {
  std::optional<Decimal> discountAmount{};
  std::optional<Decimal> discountPercent{};
  std::int64_t phase = 0;  // exchange phase as stated, 0 when absent
  std::string projectName{};
  std::string projectLabel{};
  std::vector<GaebItem> items{};
  std::vector<GaebCategory> categories{};  // a category before the ones nested in it
  std::vector<std::string> warnings{};
};

// Reads a GAEB file of any form: GAEB 2000 and GAEB 90 by their first bytes,
// everything else as GAEB DA XML of any phase and schema version. Throws
// FormatError with a German message when the file cannot be read as a bill of
// quantities; everything else it could not read is a warning of the result.
class GaebImporter {
 public:
  static GaebBoq parse(std::string_view bytes);
  static GaebBoq parse(const Bytes& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

// UN/ECE Recommendation 20 code of a unit text ("Stk." gives H87, " m ² " MTK);
// C62 for any other.
std::string unitToUnece(std::string_view unit);

}  // namespace korvane
