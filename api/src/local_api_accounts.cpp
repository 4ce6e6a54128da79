// Journal routes; the account routes wait for the chart's import and listing.

#include "api/src/local_api.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

Json batchSummary(const JournalBatch& b) {
  const bool empty = b.entries.empty();
  return Json{{"id", b.id()},
              {"von", _ymd(b.from)},
              {"bis", _ymd(b.to)},
              {"ersteNr", empty ? Json(nullptr) : Json(b.firstNumber)},
              {"letzteNr", empty ? Json(nullptr) : Json(b.lastNumber())},
              {"anzahl", b.entries.size()},
              {"summe", b.total().roundHalfUp(2).toFixed(2)},
              {"erstelltAm", b.createdAt.toIso()},
              {"benutzer", b.user},
              {"kontenrahmen", b.chart},
              {"pruefsumme", b.hash}};
}

ApiReply getJournal(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const JournalCheck& check = s.journalCheck();
  const auto& locked = s.company().lockedUntil;
  const auto until = check.until();
  Json batches = Json::array();
  for (const JournalBatch& b : check.batches) batches.push_back(batchSummary(b));
  return {.value = Json{{"festgeschriebenBis", locked ? Json(_ymd(*locked)) : Json(nullptr)},
                        {"journalBis", until ? Json(_ymd(*until)) : Json(nullptr)},
                        {"buchungen", check.entries()},
                        {"geprueft", check.problems.empty()},
                        {"probleme", check.problems},
                        {"stapel", batches}}};
}

ApiReply appendJournal(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const auto batch = s.ensureJournal();
  if (!batch) return {.value = Json{{"neu", false}}};
  return {.value = Json{{"neu", true},
                        {"id", batch->id()},
                        {"von", _ymd(batch->from)},
                        {"bis", _ymd(batch->to)},
                        {"anzahl", batch->entries.size()}}};
}

ApiReply getBatch(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  for (const JournalBatch& b : s.journalCheck().batches) {
    if (b.id() != call.args[0]) continue;
    Json entries = Json::array();
    for (const JournalEntry& e : b.entries) {
      Json j{{"nr", e.nr},
             {"datum", _ymd(e.date)},
             {"konto", e.account},
             {"gegenkonto", e.counter},
             {"sollHaben", e.debit ? "S" : "H"},
             {"betrag", e.amount.roundHalfUp(2).toFixed(2)},
             {"beleg", e.document},
             {"text", e.text}};
      if (e.kost && !e.kost->empty()) j["kostenstelle"] = *e.kost;
      entries.push_back(j);
    }
    return {.value = Json{{"id", b.id()},
                          {"von", _ymd(b.from)},
                          {"bis", _ymd(b.to)},
                          {"pruefsumme", b.hash},
                          {"vorigePruefsumme", b.previousHash},
                          {"buchungen", entries}}};
  }
  return ApiReply::error(404, "Journalstapel nicht gefunden");
}

}  // namespace

std::vector<Route> accountRoutes() {
  return {
      {44, "GET", {"journal"}, getJournal},
      {45, "POST", {"journal", "nachtragen"}, appendJournal},
      {46, "GET", {"journal", "{stapel}"}, getBatch},
  };
}

}  // namespace korvane::api
