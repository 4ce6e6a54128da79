// Ledger routes: the advance VAT return from the ledger beside the one from
// the records, the trial balance, the sheet of one account, and the tax
// consultant's balance list as opening bookings or against our balances.

#include <algorithm>
#include <vector>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/ledger/advisor_balance.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/vat_ledger.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Rounds half up to cents and keeps both decimals, so zero is sent as "0.00". Sums and differences
// are formed on the exact values and rounded only here.
std::string ledgerAmt(const Decimal& d) { return d.roundHalfUp(2).toFixed(2); }

// Only the text "true" of "nurFest" leaves out what the journal has not fixed
// yet.
bool withPreview(const Query& q) {
  // The preview is on by default, and values such as "1" or "True" do not switch it off.
  const std::string* fixedOnly = _param(q, "nurFest");
  return !fixedOnly || *fixedOnly != "true";
}

ApiReply vatReturn(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const auto [from, to] = _period(call.query);
  // The ledger takes "bis" as the last day of the period; the calculation from the records below
  // is given the day after it for the same period.
  const LedgerVatReturn ledger = vatReturnFromLedger(s.ledger(), from, to, withPreview(call.query));
  const std::vector<Expense> expenses(s.expenses.begin(), s.expenses.end());
  const std::vector<CashBook> cashBooks(s.cashBooks.begin(), s.cashBooks.end());
  Books& books = s.books();
  // The same tax worked out a second time, from documents, expenses and cash books instead of
  // postings. "nurFest" has no influence on it, so with fixed postings only, the difference can
  // also contain what the journal has not fixed yet.
  const Decimal fromRecords =
      books.vatReturn(books.documents(), expenses, from, to.addDays(1), cashBooks).payable();
  Json boxes = Json::array();
  // A box without a tax amount gets null rather than "0.00", which keeps "no tax given" apart from
  // a tax of zero.
  for (const VatBox& b : ledger.boxes)
    boxes.push_back(Json{{"kz", b.kz},
                         {"bezeichnung", b.bezeichnung},
                         {"bemessungsgrundlage", ledgerAmt(b.bemessungsgrundlage)},
                         {"steuer", b.steuer ? Json(ledgerAmt(*b.steuer)) : Json(nullptr)},
                         {"konten", b.konten}});
  Json unassigned = Json::array();
  // Revenue that the ledger return could not place in a box is listed by account, so the reader
  // sees what the boxes above leave out.
  for (const UnassignedRevenue& u : ledger.unassigned)
    unassigned.push_back(
        Json{{"konto", u.account}, {"bezeichnung", u.name}, {"betrag", ledgerAmt(u.amount)}});
  // "differenz" is rounded after the subtraction and can therefore differ by a cent from the two
  // printed amounts: 100.004 and 99.995 both print as "100.00", yet their difference of 0.009
  // prints as "0.01".
  return {.value = Json{{"von", _ymd(from)},
                        {"bis", _ymd(to)},
                        {"hinweis", "Kennzahlen nach Vordruck 2026, vor Übermittlung prüfen"},
                        {"kennzahlen", boxes},
                        {"kz66", ledgerAmt(ledger.kz66)},
                        {"kz84", ledgerAmt(ledger.kz84)},
                        {"kz85", ledgerAmt(ledger.kz85)},
                        {"kz67", ledgerAmt(ledger.kz67)},
                        {"kz83", ledgerAmt(ledger.payable())},
                        {"ausVorgaengen", ledgerAmt(fromRecords)},
                        {"differenz", ledgerAmt(ledger.payable() - fromRecords)},
                        {"ohneKennzahl", unassigned}}};
}

ApiReply trialBalance(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const auto [from, to] = _period(call.query);
  Json rows = Json::array();
  // The rows keep the order in which the ledger returns them. Each one tells through "vorschau"
  // whether it is marked as preview, which matters as long as "nurFest" is not set.
  for (const SusaRow& r : s.ledger().trialBalance(from, to, withPreview(call.query)))
    rows.push_back(Json{{"konto", r.konto},
                        {"bezeichnung", r.bezeichnung},
                        {"art", name(r.kind)},
                        {"eb", ledgerAmt(r.eb)},
                        {"sollZeitraum", ledgerAmt(r.sollZeitraum)},
                        {"habenZeitraum", ledgerAmt(r.habenZeitraum)},
                        {"sollKumuliert", ledgerAmt(r.sollKumuliert)},
                        {"habenKumuliert", ledgerAmt(r.habenKumuliert)},
                        {"saldo", ledgerAmt(r.balance())},
                        {"vorschau", r.vorschau}});
  return {.value = Json{{"von", _ymd(from)}, {"bis", _ymd(to)}, {"konten", rows}}};
}

ApiReply accountSheet(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const auto [from, to] = _period(call.query);
  const AccountSheet sheet = s.ledger().sheet(call.args[0], from, to, withPreview(call.query));
  const auto limit = static_cast<std::size_t>(_limit(call.query, 100000));
  Json postings = Json::array();
  // The limit shortens only the printed postings. Opening balance, totals and closing balance
  // below come from the whole sheet, so after a cut the last "saldo" need not equal "ende".
  for (std::size_t i = 0; i < sheet.rows.size() && i < limit; ++i) {
    // Each row pairs a posting with the balance the sheet computed for it; nothing is added up
    // here, so leaving out later rows does not change the earlier balances.
    const auto& [p, balance] = sheet.rows[i];
    postings.push_back(Json{{"datum", _ymd(p.date)},
                            {"nr", p.nr ? Json(*p.nr) : Json(nullptr)},
                            {"gegenkonto", p.gegenkonto},
                            {"beleg", p.beleg},
                            {"text", p.text},
                            {"soll", ledgerAmt(p.soll)},
                            {"haben", ledgerAmt(p.haben)},
                            {"saldo", ledgerAmt(balance)}});
  }
  return {.value = Json{{"konto", sheet.account.number},
                        {"bezeichnung", sheet.account.name},
                        {"von", _ymd(from)},
                        {"bis", _ymd(to)},
                        {"anfang", ledgerAmt(sheet.anfang)},
                        {"soll", ledgerAmt(sheet.debit())},
                        {"haben", ledgerAmt(sheet.credit())},
                        {"ende", ledgerAmt(sheet.closing())},
                        {"buchungen", postings}}};
}

// The body, absent counted as empty; any other value than an object is an
// unexpected failure.
Json objectBody(const ApiCall& call) { return _mapOrEmpty(call.body); }

// Shared by both routes that take the consultant's list. An absent body counts as an empty object
// and so ends here with "base64 fehlt".
std::string balanceFile(const Json& body) {
  const Json& encoded = _get(body, "base64");
  if (encoded.is_null()) throw FormatError("base64 fehlt");
  return _base64(encoded);
}

ApiReply openingBalances(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const Json body = objectBody(call);
  const std::string bytes = balanceFile(body);
  // The date is mandatory and has no default, since it decides the day of the opening bookings. A
  // time sent with it is dropped when only the day is passed on.
  const auto date = _date(_get(body, "datum"));
  if (!date) throw FormatError("datum fehlt");
  // Every booking is checked before the first is written, so a refusal
  // books none (saving them one by one would keep the earlier ones).
  const Store::OpeningImport done = s.importOpeningBalances(bytes, date->date());
  // A file without a readable balance answers 422, but with the same fields as a success, so
  // "spalten" and "uebersprungen" show what was recognised and what was passed over.
  return {.status = done.read.balances.empty() ? 422 : 200,
          .value = Json{{"gelesen", done.read.balances.size()},
                        {"spalten", done.read.columns},
                        {"gebucht", done.bookings},
                        {"restVortragskonten", ledgerAmt(done.difference)},
                        {"uebersprungen", done.read.skipped}}};
}

ApiReply compareWithAdvisor(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const Json body = objectBody(call);
  const std::string bytes = balanceFile(body);
  // This route takes its period from the body instead of the query. The fields are turned into a
  // Query so that _period applies the same reading as in the other ledger routes.
  Query texts;
  for (const auto& [key, value] : body.items()) texts[key] = _text(value);
  const auto [from, to] = _period(texts);
  const AdvisorBalanceImport read = parseAdvisorBalances(bytes);
  // Stops before the comparison, which would otherwise set our balances against an empty list.
  if (read.balances.empty())
    return {.status = 422,
            .value = Json{{"fehler", "Keine Salden gelesen"}, {"uebersprungen", read.skipped}}};
  const Json& personal = _get(body, "personenSumme");
  // Only the JSON value false switches this off. Absent, null, 0 or the text "false" all leave it
  // on. The type is tested first because get<bool> throws on a value that is not a boolean.
  const bool collect = !(personal.is_boolean() && !personal.get<bool>());
  Json differences = Json::array();
  // The preview is always included here, and "nurFest" is not read. Our own balances can therefore
  // contain bookings the journal has not fixed yet.
  for (const BalanceDifference& d : compareBalances(s.ledger().trialBalance(from, to, true),
                                                    read.balances, s.accountChart(), collect))
    differences.push_back(Json{{"konto", d.account},
                               {"bezeichnung", d.name},
                               {"korvane", ledgerAmt(d.own)},
                               {"kanzlei", ledgerAmt(d.advisor)},
                               {"differenz", ledgerAmt(d.difference())}});
  return {.value = Json{{"von", _ymd(from)},
                        {"bis", _ymd(to)},
                        {"gelesen", read.balances.size()},
                        {"spalten", read.columns},
                        {"abweichungen", differences}}};
}

}  // namespace

std::vector<Route> ledgerRoutes() {
  // The lists at the end name the query keys each GET handler reads. The two POST routes have
  // none, as they take their input, period included, from the body. "{konto}" reaches accountSheet
  // as call.args[0].
  return {
      {54, "GET", {"hauptbuch", "umsatzsteuer"}, vatReturn, nullptr, {"von", "bis", "nurFest"}},
      {55, "GET", {"hauptbuch", "saldenliste"}, trialBalance, nullptr, {"von", "bis", "nurFest"}},
      {56,
       "GET",
       {"hauptbuch", "kontoblatt", "{konto}"},
       accountSheet,
       nullptr,
       {"von", "bis", "nurFest", "limit"}},
      {61, "POST", {"hauptbuch", "eroeffnung"}, openingBalances},
      {62, "POST", {"hauptbuch", "abgleich"}, compareWithAdvisor},
  };
}

}  // namespace korvane::api
