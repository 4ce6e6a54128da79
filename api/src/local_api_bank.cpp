// Bank routes whose data the repository holds: transactions, connections and
// the automatic assignment.

#include "api/src/local_api.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

Json _bankTx(const BankTransaction& t) {
  return Json{{"id", t.id},
              {"datum", _ymd(t.date)},
              {"betrag", t.amount.toString()},
              {"gegenseite", t.counterparty},
              {"iban", t.counterpartyIban},
              {"zweck", t.purpose},
              {"zugeordnet", t.isMatched()},
              {"offen", t.openAmount().toString()}};
}

Json textOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

ApiReply listBank(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const bool openOnly = _param(call.query, "offen") != nullptr;
  const auto limit = static_cast<std::size_t>(_limit(call.query, 100));
  Json out = Json::array();
  for (const BankTransaction& t : s.bankTx) {
    if (out.size() >= limit) break;
    if (openOnly && t.isMatched()) continue;
    out.push_back(_bankTx(t));
  }
  return {.value = out};
}

ApiReply listConnections(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  Json out = Json::array();
  for (const BankConnection& c : s.ui.bankConnections)
    out.push_back(Json{{"id", c.id},
                       {"name", c.label()},
                       {"art", c.kind},
                       {"konten", c.ibans},
                       {"pinGespeichert", c.isFints() ? Json(c.savePin) : Json(nullptr)},
                       {"letzterAbruf", textOrNull(c.lastFetch)},
                       {"ergebnis", c.lastResult},
                       {"fehler", textOrNull(c.lastError)}});
  return {.value = out};
}

std::int64_t openCount(const Store& s) {
  std::int64_t n = 0;
  for (const BankTransaction& t : s.bankTx) n += t.isMatched() ? 0 : 1;
  return n;
}

ApiReply autoMatch(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const std::int64_t before = openCount(s);
  const std::int64_t booked = s.autoMatchBank();
  return {.value = Json{{"gebucht", booked}, {"offenVorher", before}, {"offen", openCount(s)}}};
}

}  // namespace

std::vector<Route> bankRoutes() {
  return {
      {28, "GET", {"bank"}, listBank},
      {29, "GET", {"bank", "verbindungen"}, listConnections},
      {32, "POST", {"bank", "automatisch"}, autoMatch},
  };
}

}  // namespace korvane::api
