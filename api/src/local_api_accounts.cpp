// Account and journal routes: the chart, one account, the consultant's
// account list, the contacts' personal accounts, and the journal.

#include <algorithm>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Serves the chart of accounts and the journal: read-only views built from the store, and writes
// that go through the store's own calls. Account handlers turn the query or body into a
// LedgerAccount or a filtered list and answer through the same JSON writer, which leaves out
// fields at their default, so a missing "aktiv" means active. Journal handlers read the batches
// from the store's journal check, and appending hands the whole task to the store. Handlers refuse
// either with a ready 403 reply or by an exception out of the store's permission call or a
// FormatError.
Json _account(const LedgerAccount& a) {
  Json j{{"nummer", a.number},
         {"bezeichnung", a.name},
         {"art", name(a.kind)},
         {"artText", label(a.kind)}};
  if (a.function != AccountFunction::none) j["funktion"] = enumName(kAccountFunctions, a.function);
  if (a.vatRate) j["steuerautomatik"] = a.vatRate->toString();
  j["herkunft"] = enumName(kAccountSources, a.source);
  if (!a.active) j["aktiv"] = false;
  return j;
}

// Looks a JSON word up in an enum's name table. Anything but a string, and any word not in the
// table, gives none, so callers chain value_or and fall back to the stored or derived value.
template <class E, std::size_t N>
std::optional<E> memberNamed(const std::array<EnumEntry<E>, N>& entries, const Json& value) {
  if (!value.is_string()) return std::nullopt;
  for (const auto& e : entries)
    if (e.name == value.get<std::string>()) return e.value;
  return std::nullopt;
}

ApiReply listAccounts(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  const std::string* kind = _param(call.query, "art");
  // An absent "art" and an unknown word both keep every account. With "sachkonten" a debtor or
  // creditor account is dropped and all other kinds stay.
  const auto keep = [&](const LedgerAccount& a) {
    if (!kind) return true;
    const bool personal = a.kind == AccountKind::debtor || a.kind == AccountKind::creditor;
    if (*kind == "sachkonten") return !personal;
    if (*kind == "debitoren") return a.kind == AccountKind::debtor;
    if (*kind == "kreditoren") return a.kind == AccountKind::creditor;
    return true;
  };
  std::vector<LedgerAccount> all = s.accountChart().all();
  // Holds pointers into the vector above, which therefore must not grow, shrink or be reordered
  // until the reply is built.
  std::vector<LedgerAccount*> kept;
  for (LedgerAccount& a : all)
    if (keep(a)) kept.push_back(&a);
  kept = _search<LedgerAccount>(kept, _param(call.query, "suche"),
                                [](const LedgerAccount& a) { return a.number + " " + a.name; });
  // The limit is applied after filter and search, so it counts hits: 250 hits with limit 100 give
  // 100 accounts, 30 hits give 30.
  const auto limit = std::min<std::size_t>(kept.size(), _limit(call.query, 100000));
  Json accounts = Json::array();
  for (std::size_t i = 0; i < limit; ++i) accounts.push_back(_account(*kept[i]));
  // The holders below are pointers to contacts, so the copy is a named local that lives through
  // the loop; a temporary inside the call would already be gone in the loop body. The check covers
  // all contacts, whatever filter or limit the query has.
  const std::vector<ContactRecord> contacts(s.contacts.begin(), s.contacts.end());
  Json twice = Json::object();
  for (const auto& [number, holders] : duplicatePersonalAccounts(contacts)) {
    Json names = Json::array();
    for (const ContactRecord* c : holders) names.push_back(c->displayName());
    twice[number] = names;
  }
  return {.value = Json{{"kontenrahmen", s.company().chartOfAccounts},
                        {"konten", accounts},
                        {"doppelt", twice}}};
}

ApiReply importAccounts(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  // The result is not looked at, so a missing right has to leave the route as an exception before
  // the body is read.
  s._require(Permission::settingsWrite);
  const Json body = _mapOrEmpty(call.body);
  const Json& encoded = _get(body, "base64");
  if (encoded.is_null()) throw FormatError("base64 fehlt");
  const Store::LedgerAccountImport done = s.importLedgerAccounts(_base64(encoded));
  // The import has already run here. A file without one account answers 422, yet carries the same
  // fields, so the caller still sees the format and how much was skipped.
  return {.status = done.read.accounts.empty() ? 422 : 200,
          .value = Json{{"format", done.read.format},
                        {"gelesen", done.read.accounts.size()},
                        {"neu", done.added},
                        {"geaendert", done.renamed},
                        {"uebersprungen", done.read.skipped}}};
}

ApiReply personalAccounts(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  s._require(Permission::contactsWrite);
  return {.value = Json{{"vergeben", s.assignAllPersonalAccounts()}}};
}

// Creates an account or changes one under the same number. Each field is taken from the body
// first, then from the existing account, then from a default, so a body with only "nummer" and
// "bezeichnung" renames an account and keeps its kind, function, rate and active flag.
ApiReply saveAccount(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  const Json body = _mapOrEmpty(call.body);
  const auto numberText = _textOf(body, "nummer", TextKind::code);
  if (!numberText) throw FormatError("nummer fehlt");
  const std::string number(trimmedView(*numberText));
  // Kept as a named local because the existing account found in it is read for the defaults
  // further down.
  const AccountChart chart = s.accountChart();
  const LedgerAccount* existing = chart[number];
  LedgerAccount a;
  a.number = number;
  // Set without regard to the existing account: whatever is saved through this route counts as the
  // user's own.
  a.source = AccountSource::own;
  const auto title = _textOf(body, "bezeichnung");
  a.name = title ? *title : existing ? existing->name : "";
  // For a new number without a usable "art" the kind is derived from the normalized number and the
  // company's chart of accounts, since the same number can mean different things in different
  // charts.
  a.kind = memberNamed(kAccountKinds, _get(body, "art"))
               .value_or(existing ? existing->kind
                                  : accountKindOf(normalizeAccountNumber(number),
                                                  s.company().chartOfAccounts));
  a.function = memberNamed(kAccountFunctions, _get(body, "funktion"))
                   .value_or(existing ? existing->function : AccountFunction::none);
  // A null rate removes it; only an absent one keeps it.
  a.vatRate = body.contains("steuerautomatik")
                  ? _dec(body["steuerautomatik"], "steuerautomatik", Measure::percent)
              : existing ? existing->vatRate
                         : std::nullopt;
  const auto active = _boolOf(body, "aktiv");
  a.active = active ? *active : existing ? existing->active : true;
  s.saveLedgerAccount(a);
  // The chart from above was taken before the save, so it is read again to show the stored
  // account. If the number is not found there, the reply shows the values handed to the save.
  const AccountChart after = s.accountChart();
  const LedgerAccount* saved = after[number];
  return {.value = saved ? _account(*saved) : _account(a)};
}

Json batchSummary(const JournalBatch& b) {
  // An empty batch has no first or last number, so both go out as null, while "anzahl" is 0.
  // Amounts are text with exactly two places: 12.5 becomes "12.50".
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
  // Two independent dates go into the reply: the company's lock date and the date up to which the
  // journal check reaches. Either may be missing and is then null.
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
  // No batch means nothing was appended; the reply then has "neu" alone, without id, dates or
  // count.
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
  // Walks the checked batches and compares ids as text; args[0] is the "{stapel}" segment of the
  // path, which the route guarantees.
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
      // Written only when there is something in it, so clients must treat the key as optional.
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
  // The nullptr in the first row fills the slot for an asynchronous handler so that the query
  // names can follow; the other rows stop at their handler.
  return {
      {40, "GET", {"konten"}, listAccounts, nullptr, {"art", "suche", "limit"}},
      {41, "POST", {"konten"}, saveAccount},
      {42, "POST", {"konten", "import"}, importAccounts},
      {43, "POST", {"konten", "personenkonten"}, personalAccounts},
      {44, "GET", {"journal"}, getJournal},
      {45, "POST", {"journal", "nachtragen"}, appendJournal},
      {46, "GET", {"journal", "{stapel}"}, getBatch},
  };
}

}  // namespace korvane::api
