#pragma once

// The register of fixed assets: acquisition, net cost and the depreciation
// method under German income-tax law, with each asset's depreciation month
// by month, over any period, and its book value on any day.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"

namespace korvane {

enum class DepreciationMethod { linear, gwg, pool, none };

inline constexpr std::array<EnumEntry<DepreciationMethod>, 4> kDepreciationMethods{{
    {DepreciationMethod::linear, "linear", "Linear (§ 7 Abs. 1 EStG)"},
    {DepreciationMethod::gwg, "gwg", "GWG, sofort (§ 6 Abs. 2 EStG)"},
    {DepreciationMethod::pool, "pool", "Sammelposten, 5 Jahre (§ 6 Abs. 2a EStG)"},
    {DepreciationMethod::none, "none", "Keine"},
}};

inline std::string_view name(DepreciationMethod m) { return enumName(kDepreciationMethods, m); }
inline std::string_view label(DepreciationMethod m) { return enumLabel(kDepreciationMethods, m); }

// Months numbered year * 12 + month - 1, so that they run on across years.
inline std::int64_t monthIndex(const Date& d) { return std::int64_t{d.year} * 12 + d.month - 1; }

struct FixedAsset {
  static const Decimal gwgLimit;  // 800: low-value assets up to this net cost

  std::string id = newId();
  std::string number{};
  std::string name{};
  std::string note{};
  LocalDateTime acquired{};
  Decimal cost{};  // net
  int usefulLifeMonths = 36;
  DepreciationMethod method = DepreciationMethod::linear;
  std::string account{};  // the balance-sheet account; empty when not chosen
  std::optional<std::string> expenseId{};
  std::optional<LocalDateTime> disposed{};

  // "id" and "acquired" required; "cost" a decimal text when present; an
  // unknown method reads as linear.
  static FixedAsset fromJson(const Json& map);
  // Every key in the stored order.
  Json toJson() const;

  // Month index to the depreciation of that month.
  std::map<std::int64_t, Decimal> schedule() const;
  // From the month of `start` to the month of `end`, that month only when
  // `end` is not its first day.
  Decimal depreciation(const LocalDateTime& start, const LocalDateTime& end) const;
  // Cost less the months before the month of `date`; zero once disposed
  // (but for a pool), never below zero.
  Decimal bookValue(const LocalDateTime& date) const;
  static DepreciationMethod suggest(const Decimal& netCost);

  friend bool operator==(const FixedAsset&, const FixedAsset&) = default;
};

// One above the highest whole asset number, at least 1000.
std::string nextAssetNumber(const std::vector<FixedAsset>& assets);

}  // namespace korvane
