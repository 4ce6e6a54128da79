// Expense routes whose data the repository holds: the list and one expense.

#include <algorithm>

#include "api/src/local_api.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

Json _expense(const Expense& e) {
  Json accounts = Json::array();
  for (const ExpenseLine& line : e.lines)
    accounts.push_back(line.account04 ? *line.account04 : std::string(skr04Account(line.category)));
  return Json{{"id", e.id},
              {"lieferant", e.supplierName},
              {"kontakt", e.contactId ? Json(*e.contactId) : Json(nullptr)},
              {"belegnummer", e.documentNumber},
              {"datum", _ymd(e.date)},
              {"netto", e.net().toString()},
              {"brutto", e.gross().toString()},
              {"offen", e.open().toString()},
              {"datei", e.fileName ? Json(*e.fileName) : Json(nullptr)},
              {"faellig", e.dueDate ? Json(_ymd(*e.dueDate)) : Json(nullptr)},
              {"notiz", e.note},
              {"konten", accounts}};
}

ApiReply listExpenses(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const std::string* supplier = _param(call.query, "lieferant");
  const std::string supplierLower = supplier ? lowerText(*supplier) : "";
  const bool openOnly = _param(call.query, "offen") != nullptr;
  const std::string* number = _param(call.query, "belegnummer");
  std::vector<Expense*> kept;
  for (Expense& e : s.expenses) {
    if (supplier && e.contactId != *supplier &&
        lowerText(e.supplierName).find(supplierLower) == std::string::npos)
      continue;
    if (openOnly && e.open().sign() == 0) continue;
    if (number && e.documentNumber != *number) continue;
    kept.push_back(&e);
  }
  kept = _search<Expense>(kept, _param(call.query, "suche"), [](const Expense& e) {
    return e.supplierName + " " + e.documentNumber + " " + e.note;
  });
  const auto limit = std::min<std::size_t>(kept.size(), _limit(call.query, 50));
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end(),
                    [](const Expense* a, const Expense* b) { return a->date > b->date; });
  Json out = Json::array();
  for (std::size_t i = 0; i < limit; ++i) out.push_back(_expense(*kept[i]));
  return {.value = out};
}

ApiReply getExpense(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const Expense* e = s.expenses.find(call.args[0]);
  if (!e) return ApiReply::error(404, "Ausgabe nicht gefunden");
  Json out = _expense(*e);
  out["daten"] = e->toJson();
  return {.value = out};
}

}  // namespace

std::vector<Route> expenseRoutes() {
  return {
      {16, "GET", {"ausgaben"}, listExpenses},
      {23, "GET", {"ausgaben", "{ausgabe}"}, getExpense},
  };
}

}  // namespace korvane::api
