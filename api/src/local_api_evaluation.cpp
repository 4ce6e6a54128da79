// Finalisation route; the evaluation waits for the bookkeeping's result report.

#include "api/src/local_api.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

ApiReply finalizeDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.ui.apiAllowFinalize)
    return ApiReply::error(
        403, "Abschließen über die Schnittstelle ist in den Einstellungen nicht erlaubt.");
  SalesDoc* d = api._doc(call.args[0]);
  if (!d) return ApiReply::error(404, "Beleg nicht gefunden");
  const DocCheck check = s.books().check(*d);
  if (!check.ok())
    return {.status = 422,
            .value = Json{{"fehler", "Pflichtangaben fehlen"}, {"details", check.errors}}};
  // A copy: a refusal leaves the cached draft as it is.
  SalesDoc copy = *d;
  SalesDoc& done = s.finalizeDoc(copy);
  return {.value = api._summary(done)};
}

}  // namespace

std::vector<Route> evaluationRoutes() {
  return {
      {39, "POST", {"belege", "{beleg}", "abschliessen"}, finalizeDoc},
  };
}

}  // namespace korvane::api
