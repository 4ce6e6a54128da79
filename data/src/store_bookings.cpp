#include "data/src/store.h"

namespace korvane {

void Store::saveBudget(const BudgetPlan& plan) {
  _require(Permission::financeWrite);
  const std::string key = "plan-" + std::to_string(plan.year);
  _write([&](Client t) {
    _put("settings", key, plan.toJson(), t);
    _log("company", key, "Jahresplan gespeichert", std::to_string(plan.year), t);
  });
  budgets[plan.year] = plan;
  _notify();
}

}  // namespace korvane
