// Bank routes whose data the repository holds: transactions, connections, the
// automatic assignment and the assignment of one transaction.

#include "api/src/local_api.h"
#include "bank/src/bank_fetch.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Lists bank transactions and connections, starts fetches, and assigns transactions to expenses,
// documents or other movements. Assignment goes from the route to one of three helpers chosen by
// the body, which check the amounts and leave the booking to the store. Amounts keep the bank's
// sign throughout: money out is negative, so the expense helper negates it before comparing, while
// the document helper uses it as it is. A fetch is a coroutine that waits on the bank and asks for
// PIN and TAN through the prompts object, which refuses when there is no screen to ask on.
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
  // Present with any value, also "false" or none.
  const bool openOnly = _param(call.query, "offen") != nullptr;
  const auto limit = static_cast<std::size_t>(_limit(call.query, 100));
  Json out = Json::array();
  for (const BankTransaction& t : s.bankTx) {
    // Compares the rows already collected, not those looked at, so with "offen" the limit counts
    // open transactions only.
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
  // "pinGespeichert" is null for a connection that is not FinTS, where the question does not
  // arise. An empty last fetch or last error goes out as null too.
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
  // Must be counted before the matching runs, as that changes which transactions are open; the
  // reply counts again afterwards.
  const std::int64_t before = openCount(s);
  const std::int64_t booked = s.autoMatchBank();
  return {.value = Json{{"gebucht", booked}, {"offenVorher", before}, {"offen", openCount(s)}}};
}

// Parsed from text to be exactly three percent; the comparisons below are decimal, so a discount
// right at the limit still passes.
const Decimal kMaxDiscount = Decimal::parse("0.03");

// The part the bank never moved, booked as a payment of its own on the day of the transaction, so
// that transfer and discount together settle the open amount.
Payment discountPayment(const BankTransaction& t, const Decimal& amount) {
  return Payment{
      .date = t.date, .amount = amount, .method = "Skonto", .note = "Skonto zu Bankumsatz"};
}

std::string discountRefused(const Decimal& open, const Decimal& paid) {
  return "Skonto nur bei einer Zahlung bis 3 % unter dem offenen Betrag (" + open.toString() +
         "), gezahlt " + paid.toString();
}

// Assigns in one of three ways: with a discount when "skonto" is true, a part when "betrag" is
// given, otherwise by the store's plain match. "skonto" is tested first, so "betrag" is not read
// beside it.
void toExpense(Store& s, BankTransaction& t, const Json& body, const std::string& key) {
  Expense* e = s.expenses.find(key);
  if (!e) throw FormatError("Ausgabe nicht gefunden");
  const Decimal owed = e->open();
  const Json& discount = _get(body, "skonto");
  if (discount.is_boolean() && discount.get<bool>()) {
    // The open amount of an outgoing transaction is negative. With 100.00 owed and -98.00 on the
    // bank, paid is 98.00 and rest 2.00, within the 3.00 allowed. At -96.00 the rest of 4.00 is
    // refused, and so is an incoming transaction, where paid is negative.
    const Decimal paid = -t.openAmount();
    const Decimal rest = owed - paid;
    if (paid.sign() <= 0 || rest.sign() <= 0 || rest > owed * kMaxDiscount)
      throw FormatError(discountRefused(owed, paid));
    s.allocateBank(
        t,
        {BankAllocation{
            .kind = AllocationKind::expense, .amount = t.openAmount(), .expenseId = e->id}},
        std::string("zugeordnet mit Skonto"), {}, discountPayment(t, rest));
  } else if (const Json& part = _get(body, "betrag"); !part.is_null()) {
    // Null was ruled out in the condition, so the value is there to dereference.
    const Decimal amount = *_dec(part, "betrag", Measure::amount);
    // The request states a positive amount, which is stored negative. With -150.00 open on the
    // bank and 80.00 on the expense, 80 is stored as -80.00, and 90 is refused because it exceeds
    // the expense.
    if (amount.sign() <= 0 || amount > -t.openAmount() || amount > owed)
      throw FormatError("betrag muss größer 0 sein und darf weder den offenen Umsatz (" +
                        (-t.openAmount()).toString() + ") noch die Ausgabe (" + owed.toString() +
                        ") übersteigen");
    s.allocateBank(
        t, {BankAllocation{.kind = AllocationKind::expense, .amount = -amount, .expenseId = e->id}},
        std::string("Teilbetrag zugeordnet"));
  } else {
    s.matchBankExpense(t, *e);
  }
}

void toDocument(LocalApi& api, BankTransaction& t, const Json& body, const std::string& key) {
  Store& s = api.store();
  SalesDoc* d = api._doc(key);
  if (!d) throw FormatError("Beleg nicht gefunden");
  const Json& discount = _get(body, "skonto");
  if (discount.is_boolean() && discount.get<bool>()) {
    const Decimal owed = s.books().openOf(*d);
    const Decimal paid = t.openAmount();
    // The same rule as for expenses but without the sign change, as customers' money comes in
    // positive. For 1000.00 owed, 975.00 received leaves 25.00, within 30.00; 960.00 leaves 40.00
    // and is refused. A full payment leaves no rest and is refused as well, since there is no
    // discount to book.
    const Decimal rest = owed - paid;
    if (paid.sign() <= 0 || rest.sign() <= 0 || rest > owed * kMaxDiscount)
      throw FormatError(discountRefused(owed, paid));
    s.allocateBank(
        t, {BankAllocation{.kind = AllocationKind::document, .amount = paid, .docId = d->id}},
        std::string("zugeordnet mit Skonto"), {}, discountPayment(t, rest));
  } else {
    s.matchBank(t, *d);
  }
}

std::optional<AllocationKind> movementKind(const std::string& word) {
  // Keys are lower case, so callers must lower the word first. Fees are accepted with "ue" and
  // with the umlaut.
  static const std::vector<std::pair<std::string, AllocationKind>> words{
      {"finanzamt", AllocationKind::taxOffice}, {"privat", AllocationKind::privateUse},
      {"geldtransit", AllocationKind::transit}, {"gebuehren", AllocationKind::fee},
      {"gebühren", AllocationKind::fee},        {"konto", AllocationKind::account}};
  for (const auto& [w, kind] : words)
    if (w == word) return kind;
  return std::nullopt;
}

// Returns none on success and a reply only for a transaction that is already fully assigned; bad
// input leaves as a FormatError.
std::optional<ApiReply> toMovement(Store& s, BankTransaction& t, const Json& body,
                                   const Json& what) {
  const std::string word = lowerText(_checkedText(what, "sachverhalt", TextKind::line));
  const std::optional<AllocationKind> kind = movementKind(word);
  if (!kind)
    throw FormatError("sachverhalt unbekannt: " + word +
                      " (finanzamt, privat, geldtransit, gebuehren, konto)");
  const std::string account(trimSpace(_textOr(body, "konto", "", TextKind::code)));
  // An account number is demanded only for "konto": "1800" passes, "180" and "18a0" do not. The
  // other words go on with whatever account was given, or an empty one.
  if (*kind == AllocationKind::account &&
      (account.size() < 4 || account.size() > 8 ||
       !std::all_of(account.begin(), account.end(), [](char c) { return c >= '0' && c <= '9'; })))
    throw FormatError("konto (Sachkonto, 4 bis 8 Ziffern) angeben");
  // With nothing open the allocation would carry an amount of zero.
  if (t.openAmount().isZero())
    return ApiReply::error(409, "Umsatz ist schon vollständig zugeordnet.");
  const std::string note = _textOr(body, "notiz", "", TextKind::text);
  s.allocateBank(
      t,
      {BankAllocation{.kind = *kind, .amount = t.openAmount(), .account = account, .note = note}},
      std::string("zugeordnet über Schnittstelle"));
  return std::nullopt;
}

ApiReply assign(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::financeWrite);
  BankTransaction* found = s.bankTx.find(call.args[0]);
  if (!found) return ApiReply::error(404, "Umsatz nicht gefunden");
  const Json& body = _map(call.body);
  // The repository changes the cached transaction only once all is written.
  BankTransaction& t = *found;
  // The first key present decides: "ausgabe" before "beleg" before "sachverhalt"; the later ones
  // are not looked at.
  if (const auto expense = _textOf(body, "ausgabe", TextKind::code)) {
    toExpense(s, t, body, *expense);
  } else if (const auto doc = _textOf(body, "beleg", TextKind::code)) {
    toDocument(api, t, body, *doc);
  } else if (const Json& what = _get(body, "sachverhalt"); !what.is_null()) {
    if (auto refused = toMovement(s, t, body, what)) return *refused;
  } else {
    throw FormatError("ausgabe (ID), beleg (ID/Nummer) oder sachverhalt angeben");
  }
  // Looked up again by identifier, so the reply shows the open amount after the booking.
  return {.value = _bankTx(*s.bankTx.find(call.args[0]))};
}

// Asking for PIN or TAN with no screen to ask on.
class NoScreenPrompts : public BankPrompts {
 public:
  // Not a coroutine, as it has no co_return: the exception leaves at the call itself, before any
  // task exists to wait for.
  QCoro::Task<std::optional<std::string>> pin(BankConnection&) override { refuse(); }
  QCoro::Task<std::optional<std::string>> tan(const BankConnection&, TanRequest) override {
    refuse();
  }
  QCoro::Task<std::optional<int>> choose(std::string, std::vector<std::string>) override {
    refuse();
  }
  // A notice needs no answer, so it is dropped and the fetch goes on.
  QCoro::Task<void> notice(std::string) override { co_return; }

 private:
  [[noreturn]] static void refuse() {
    throw StateError("Korvane ist nicht im Vordergrund; PIN/TAN kann nicht abgefragt werden.");
  }
};

// Both paths fetch every stored connection of either kind, or the one named.
QCoro::Task<ApiReply> fetch(LocalApi& api, ApiCall call) {
  Store& s = api.store();
  // Every fetch may open PIN and TAN dialogs and log in at a bank.
  if (!s.can(Permission::financeWrite)) co_return ApiReply::error(403, kNoFinanceRight);
  const Json& body = _map(call.body);
  std::optional<LocalDateTime> since;
  // A value that is not text is passed on in its JSON spelling, here and for "verbindung": the
  // number 7 selects the connection "7". Absent or null means no start date, or every connection.
  if (const auto ab = body.find("ab"); ab != body.end() && !ab->is_null())
    since = LocalDateTime::parse(ab->is_string() ? ab->get<std::string>() : ab->dump());
  std::optional<std::string> only;
  if (const auto v = body.find("verbindung"); v != body.end() && !v->is_null())
    only = v->is_string() ? v->get<std::string>() : v->dump();
  // Handed to the fetch by reference, so it is kept in the coroutine's frame until the wait is
  // over.
  std::unique_ptr<BankPrompts> prompts = api._prompts();
  const auto results = co_await fetchBanks(s, *prompts, only, since);
  std::int64_t gelesen = 0, neu = 0, perRegel = 0;
  bool failed = false;
  Json each = Json::array();
  for (const auto& r : results) {
    gelesen += r.gelesen;
    neu += r.neu;
    perRegel += r.perRegel;
    // One failed connection makes the whole answer 502, but the sums and the entries of the others
    // remain: with 5 transactions from one bank and an error from the second, "gelesen" is 5 and
    // "verbindungen" has both.
    failed = failed || r.fehler.has_value();
    each.push_back(r.toJson());
  }
  co_return ApiReply{.status = failed ? 502 : 200,
                     .value = Json{{"gelesen", gelesen},
                                   {"neu", neu},
                                   {"perRegel", perRegel},
                                   {"verbindungen", std::move(each)}}};
}

}  // namespace

std::unique_ptr<BankPrompts> LocalApi::_prompts() const {
  // An unset factory and one that returns null both end at the refusing prompts, so callers may
  // dereference the result without a check.
  if (promptsFactory_)
    if (auto made = promptsFactory_()) return made;
  return std::make_unique<NoScreenPrompts>();
}

std::vector<Route> bankRoutes() {
  // The two fetch rows leave the plain handler null and set the asynchronous one, so they have to
  // be run through the waiting request path.
  return {
      {28, "GET", {"bank"}, listBank, nullptr, {"offen", "limit"}},
      {29, "GET", {"bank", "verbindungen"}, listConnections},
      {30, "POST", {"bank", "abrufen"}, nullptr, fetch},
      {31, "POST", {"bank", "qonto"}, nullptr, fetch},
      {32, "POST", {"bank", "automatisch"}, autoMatch},
      {33, "POST", {"bank", "{umsatz}", "zuordnen"}, assign},
  };
}

}  // namespace korvane::api
