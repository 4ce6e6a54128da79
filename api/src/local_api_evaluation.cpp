// The provisional evaluation of a period and the finalisation of a document.

#include "api/src/local_api.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Amounts leave as text with two decimals, so 2.5 is sent as "2.50" and 1.005 is first rounded
// half up to "1.01".
std::string evaluationAmt(const Decimal& d) { return d.roundHalfUp(2).toFixed(2); }

// "summe" appears only on total rows. A client has to read a missing key as false.
Json rows(const std::vector<ResultRow>& list) {
  Json out = Json::array();
  for (const ResultRow& r : list) {
    Json row{{"position", r.label}, {"betrag", evaluationAmt(r.amount)}};
    if (r.total) row["summe"] = true;
    out.push_back(row);
  }
  return out;
}

// Unlike the period of the other routes, a date that cannot be read is
// refused.
Date dayOf(const Query& q, const char* key, const Date& byDefault) {
  const std::string* text = _param(q, key);
  if (!text) return byDefault;
  const LocalDateTime t = *_date(Json(*text));
  // A UTC time is moved to local time before its day is taken. In a zone one hour ahead,
  // 2025-12-31T23:30Z counts as 1 January 2026; without the step it would land in the old year.
  return t.isUtc() ? t.toLocal().date() : t.date();
}

ApiReply evaluation(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const int year = Date::today().year;
  // Each bound has its own default in the current year, so a "von" in an earlier year without
  // "bis" runs through to 31 December of this year.
  const Date from = dayOf(call.query, "von", Date{year, 1, 1});
  const Date to = dayOf(call.query, "bis", Date{year, 12, 31});
  const ResultReport report = s.resultReport(from, to);
  Json accounts = Json::array();
  for (const auto& [number, amount] : report.accounts()) {
    // An account without a group is still listed, with "gruppe" as null, so the entries share one
    // shape.
    const auto group = report.accountGroups().find(number);
    accounts.push_back(Json{
        {"konto", number},
        {"bezeichnung", amount.label},
        {"gruppe", group == report.accountGroups().end() ? Json(nullptr)
                                                         : Json(std::string(label(group->second)))},
        {"betrag", evaluationAmt(amount.amount)}});
  }
  const std::vector<Expense> expenses(s.expenses.begin(), s.expenses.end());
  const std::vector<CashBook> cashBooks(s.cashBooks.begin(), s.cashBooks.end());
  Books& books = s.books();
  // The VAT calculation is given the day after "bis", while the result report above gets "bis"
  // itself. For a period ending 31 December it receives 1 January; the ledger's VAT route passes
  // the same extra day.
  const VatReturn vat =
      books.vatReturn(books.documents(), expenses, from, to.addDays(1), cashBooks);
  Json boxes = Json::object();
  for (const auto& [box, amount] : vat.kennzahlen) boxes[box] = evaluationAmt(amount);
  return {.value = Json{{"von", _ymd(from)},
                        {"bis", _ymd(to)},
                        {"hinweis",
                         "Vorläufig, netto, periodengerecht nach Belegdatum; verbindlich ist die "
                         "Auswertung der Kanzlei."},
                        {"bwa", rows(report.bwaRows())},
                        {"guv", rows(report.guvRows())},
                        {"konten", accounts},
                        {"ustva", Json{{"kennzahlen", boxes},
                                       {"umsatzsteuer", evaluationAmt(vat.umsatzsteuer)},
                                       {"vorsteuer", evaluationAmt(vat.vorsteuer)},
                                       {"zahllast", evaluationAmt(vat.payable())}}}}};
}

ApiReply finalizeDoc(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  // The setting is tested before the lookup, so a switched-off interface answers 403 whether or
  // not the document exists.
  if (!s.ui.apiAllowFinalize)
    return ApiReply::error(
        403, "Abschließen über die Schnittstelle ist in den Einstellungen nicht erlaubt.");
  SalesDoc* d = api._doc(call.args[0]);
  if (!d) return ApiReply::error(404, "Beleg nicht gefunden");
  // Missing mandatory details end here with 422 and the full error list, before anything is
  // finalised.
  const DocCheck check = s.books().check(*d);
  if (!check.ok())
    return {.status = 422,
            .value = Json{{"fehler", "Pflichtangaben fehlen"}, {"details", check.errors}}};
  // A copy: a refusal leaves the cached draft as it is.
  SalesDoc copy = *d;
  // The summary is built from the document that finalizeDoc returns, not from the draft or the
  // copy passed in.
  SalesDoc& done = s.finalizeDoc(copy);
  return {.value = api._summary(done)};
}

}  // namespace

std::vector<Route> evaluationRoutes() {
  // The last list of the evaluation route names the query keys its handler reads through dayOf.
  // "{beleg}" reaches finalizeDoc as call.args[0].
  return {
      {38, "GET", {"auswertung"}, evaluation, nullptr, {"von", "bis"}},
      {39, "POST", {"belege", "{beleg}", "abschliessen"}, finalizeDoc},
  };
}

}  // namespace korvane::api
