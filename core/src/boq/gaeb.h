#pragma once

// The bill of quantities as every GAEB reader returns it: the bill with its
// categories and items. Plain values built once by an importer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::string oz{};  // dotted ordinal number, such as 01.02.0010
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

}  // namespace korvane
