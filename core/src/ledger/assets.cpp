#include "core/src/ledger/assets.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/src/base/money.h"

namespace korvane {
namespace {

// Quotients of the schedule: ten places, then cents.
Decimal share(const Decimal& amount, std::int64_t parts) {
  return roundHalfUp(exactOrCut(amount, Decimal(parts)));
}

std::optional<std::int64_t> wholeNumberOf(std::string_view text) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return n;
}

}  // namespace

const Decimal FixedAsset::gwgLimit{800};

FixedAsset FixedAsset::fromJson(const Json& map) {
  FixedAsset a;
  const Json& id = requireField(map, "id");
  if (!id.is_string()) throw TypeError("Feld \"id\" ist kein Text");
  a.id = id.get<std::string>();
  a.number = readText(map, "number");
  a.name = readText(map, "name");
  a.acquired = *_date(requireField(map, "acquired"));
  const Json& cost = field(map, "cost");
  if (!cost.is_null() && !cost.is_string()) throw TypeError("Feld \"cost\" ist kein Text");
  a.cost = _decZ(cost);
  const std::int64_t months = readInt(map, "usefulLifeMonths", 36);
  if (months < std::numeric_limits<int>::min() || months > std::numeric_limits<int>::max())
    throw TypeError("Feld \"usefulLifeMonths\" liegt außerhalb des Zahlenbereichs");
  a.usefulLifeMonths = static_cast<int>(months);
  const Json& method = field(map, "method");
  a.method = DepreciationMethod::linear;
  if (method.is_string())
    for (const auto& e : kDepreciationMethods)
      if (e.name == method.get_ref<const std::string&>()) a.method = e.value;
  a.account = readText(map, "account");
  a.expenseId = readOptText(map, "expenseId");
  a.disposed = _date(field(map, "disposed"));
  a.note = readText(map, "note");
  return a;
}

Json FixedAsset::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["number"] = number;
  j["name"] = name;
  j["acquired"] = acquired.toIso();
  j["cost"] = decJson(cost);
  j["usefulLifeMonths"] = usefulLifeMonths;
  j["method"] = korvane::name(method);
  j["account"] = account;
  j["expenseId"] = expenseId ? Json(*expenseId) : Json(nullptr);
  j["disposed"] = _iso(disposed);
  j["note"] = note;
  return j;
}

std::map<std::int64_t, Decimal> FixedAsset::schedule() const {
  std::map<std::int64_t, Decimal> out;
  const std::int64_t first = monthIndex(acquired.date());
  switch (method) {
    case DepreciationMethod::none:
      return out;
    case DepreciationMethod::gwg:
      out[first] = cost;
      break;
    case DepreciationMethod::linear: {
      const std::int64_t n = std::max(usefulLifeMonths, 1);
      const Decimal monthly = share(cost, n);
      // Past the disposal nothing is written; the months never get there.
      const std::int64_t stop =
          disposed ? std::min(first + n, monthIndex(disposed->date()) + 1) : first + n;
      for (std::int64_t m = first; m < stop; ++m)
        out[m] = m == first + n - 1 ? cost - monthly * Decimal(n - 1) : monthly;
      return out;
    }
    case DepreciationMethod::pool: {
      const Decimal yearly = share(cost, 5);
      const std::int64_t january = std::int64_t{acquired.date().year} * 12;
      for (std::int64_t y = 0; y < 5; ++y) {
        const Decimal year = y < 4 ? yearly : cost - yearly * 4;
        const Decimal month = share(year, 12);
        for (std::int64_t m = 0; m < 12; ++m)
          out[january + y * 12 + m] = m < 11 ? month : year - month * 11;
      }
      return out;  // a pool keeps its schedule after disposal
    }
  }
  if (disposed) out.erase(out.upper_bound(monthIndex(disposed->date())), out.end());
  return out;
}

Decimal FixedAsset::depreciation(const LocalDateTime& start, const LocalDateTime& end) const {
  const std::int64_t from = monthIndex(start.date());
  const std::int64_t to = monthIndex(end.date()) + (end.date().day == 1 ? 0 : 1);
  if (to <= from) return Decimal();
  if (method == DepreciationMethod::linear) {
    // Summed without building the months: a long useful life stays cheap.
    const std::int64_t first = monthIndex(acquired.date());
    const std::int64_t n = std::max(usefulLifeMonths, 1);
    const std::int64_t last = first + n - 1;
    const std::int64_t stop =
        disposed ? std::min(last, monthIndex(disposed->date())) : last;  // included
    const std::int64_t a = std::max(from, first);
    const std::int64_t b = std::min(to - 1, stop);
    if (b < a) return Decimal();
    const Decimal monthly = share(cost, n);
    const bool withLast = b == last;
    Decimal sum = monthly * Decimal(b - a + 1 - (withLast ? 1 : 0));
    if (withLast) sum += cost - monthly * Decimal(n - 1);
    return sum;
  }
  Decimal sum;
  const auto s = schedule();
  for (auto it = s.lower_bound(from); it != s.end() && it->first < to; ++it) sum += it->second;
  return sum;
}

Decimal FixedAsset::bookValue(const LocalDateTime& date) const {
  if (disposed && method != DepreciationMethod::pool && !(date < *disposed)) return Decimal();
  // From January of the acquisition year: a pool is written off from there.
  const LocalDateTime yearStart(Date{acquired.date().year, 1, 1});
  const Decimal value =
      cost - depreciation(yearStart, LocalDateTime(Date{date.date().year, date.date().month, 1}));
  return value.isNegative() ? Decimal() : value;
}

DepreciationMethod FixedAsset::suggest(const Decimal& netCost) {
  return netCost <= gwgLimit ? DepreciationMethod::gwg : DepreciationMethod::linear;
}

std::string nextAssetNumber(const std::vector<FixedAsset>& assets) {
  std::int64_t highest = 999;
  for (const FixedAsset& a : assets)
    if (auto n = wholeNumberOf(a.number)) highest = std::max(highest, *n);
  return std::to_string(highest + 1);
}

}  // namespace korvane
