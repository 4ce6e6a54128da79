#include "core/src/ledger/controlling_ledger.h"

#include <algorithm>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"

namespace korvane {

BudgetPlan BudgetPlan::fromJson(const Json& map) {
  const Json& year = field(map, "year");
  if (!year.is_number()) throw TypeError("Feld \"year\" ist keine Zahl");
  BudgetPlan plan;
  plan.year = year.is_number_float() ? static_cast<std::int64_t>(year.get<double>())
                                     : year.get<std::int64_t>();
  const Json& values = field(map, "values");
  if (values.is_null()) return plan;
  if (!values.is_object()) throw TypeError("Feld \"values\" ist keine Map");
  for (auto it = values.begin(); it != values.end(); ++it) {
    auto known = std::find_if(kBwaGroups.begin(), kBwaGroups.end(),
                              [&](const EnumEntry<BwaGroup>& e) { return e.name == it.key(); });
    if (known == kBwaGroups.end()) continue;
    if (!it->is_array()) throw TypeError("Feld \"" + it.key() + "\" ist keine Liste");
    std::vector<Decimal> months;
    months.reserve(it->size());
    for (const Json& v : *it)
      months.push_back(Decimal::parse(v.is_string() ? v.get<std::string>() : v.dump()));
    plan.values.emplace_back(known->value, std::move(months));
  }
  return plan;
}

Json BudgetPlan::toJson() const {
  Json groups = Json::object();
  for (const auto& [group, months] : values) {
    Json list = Json::array();
    for (const Decimal& m : months) list.push_back(decJson(m));
    groups[std::string(name(group))] = std::move(list);
  }
  return Json{{"year", year}, {"values", std::move(groups)}};
}

}  // namespace korvane
