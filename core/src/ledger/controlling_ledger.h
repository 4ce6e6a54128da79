#pragma once

// The budget plan of a fiscal year: planned amounts per result group and
// month, stored by the repository one record per year.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/ledger/reports.h"

namespace korvane {

struct BudgetPlan {
  std::int64_t year = 0;  // the calendar year in which the fiscal year begins
  // Twelve amounts per group, position 0 the fiscal year's first month; the
  // groups in the order in which they were first set. A group without a
  // list counts as twelve zeros.
  std::vector<std::pair<BwaGroup, std::vector<Decimal>>> values{};

  // "year" must be a number; "values" may be missing; keys that name no
  // group are skipped. A "values" that is not an object, a list that is not
  // a list or an unreadable amount fails (TypeError or FormatError).
  static BudgetPlan fromJson(const Json& map);
  Json toJson() const;
};

}  // namespace korvane
