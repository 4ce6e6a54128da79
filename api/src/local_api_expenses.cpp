// Expense routes: the list, the receipts' checksums, one expense, a new
// expense with its lines and receipt, and a receipt, a payment or lines added
// to an expense.

#include <algorithm>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

ApiReply noExpense() { return ApiReply::error(404, "Ausgabe nicht gefunden"); }

// An expense's texts come as text or as a number in its text form.
std::optional<std::string> optionalText(const Json& map, const char* key,
                                        TextKind kind = TextKind::code,
                                        std::string_view where = {}) {
  return _textOf(map, key, kind, where);
}

// The short form of an expense, used by the list and as the reply of the writing routes. "konten"
// has one entry per line in line order, so an account used twice appears twice. An account stored
// on the line wins over the one derived from its category.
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

// One line object of a request.
ExpenseLine _expenseLine(const Json& map) {
  if (!map.is_object()) throw FormatError("positionen: jede Position muss ein JSON-Objekt sein");
  constexpr std::string_view kWhere = "positionen.";
  // The rate is read as text because it may be the word "13b" as well as a number. A line without
  // "steuer" gets 19.
  const std::string rateText = optionalText(map, "steuer", TextKind::code, kWhere).value_or("19");
  ExpenseLine line;
  line.reverseCharge = rateText == "13b";
  if (line.reverseCharge) {
    // Reverse charge keeps a rate of 19 although the supplier's bill contains no tax; the flag,
    // not the rate, tells the gross conversion below to take nothing out.
    line.taxRate = 19;
  } else {
    // A rate of -100 would divide by zero below, and a negative one books
    // tax the supplier never charged.
    const std::optional<Decimal> read = _dec(rateText, "steuer", Measure::percent);
    // Both ends are allowed, so 0 and 100 pass. The test for an empty result has to come first, as
    // the other two read the value.
    if (!read || read->sign() < 0 || *read > Decimal(100))
      throw FormatError("steuer ungültig: " + rateText + " (0 bis 100 oder 13b)");
    line.taxRate = *read;
  }
  const Json& net = _get(map, "netto");
  // "netto" wins when both amounts are sent; "brutto" is then not even read.
  if (!net.is_null()) {
    line.net = *_dec(net, "positionen.netto", Measure::price);
  } else {
    const Json& gross = _get(map, "brutto");
    if (gross.is_null()) throw FormatError("netto oder brutto je Position angeben");
    const Decimal g = *_dec(gross, "positionen.brutto", Measure::price);
    // Takes the tax out of a gross price: 119 at 19 percent gives 119 * 100 / 119 = 100. With 13b
    // the gross already is the net and is taken unchanged.
    line.net = line.reverseCharge
                   ? g
                   : roundHalfUp((g * Decimal(100)).div(Decimal(100) + line.taxRate, 10));
  }
  const std::optional<std::string> category =
      optionalText(map, "kategorie", TextKind::code, kWhere);
  const std::optional<std::string> account = optionalText(map, "konto", TextKind::code, kWhere);
  // The first table entry that fits either the category name or the account decides. If the two
  // point to different entries, the one earlier in the table wins, and if neither fits, the
  // category stays "other".
  line.category = ExpenseCategory::other;
  for (const ExpenseCategoryInfo& c : kExpenseCategoryInfos)
    if ((category && c.name == *category) || (account && c.skr04Account == *account)) {
      line.category = c.value;
      break;
    }
  // The account is stored as sent, even when no category knows it, and _expense then shows it in
  // place of the category's account.
  line.account04 = account;
  line.text = optionalText(map, "text", TextKind::text, kWhere).value_or("");
  return line;
}

// All or nothing: one faulty line throws and the whole list is dropped. Callers run this before
// they save, so no expense ends up with half of its lines.
std::vector<ExpenseLine> _lines(const Json& body) {
  const Json& list = _get(body, "positionen");
  if (!list.is_array() || list.empty()) throw FormatError("positionen fehlen");
  std::vector<ExpenseLine> lines;
  for (const Json& item : list) lines.push_back(_expenseLine(item));
  return lines;
}

ApiReply listExpenses(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const std::string* supplier = _param(call.query, "lieferant");
  const std::string supplierLower = supplier ? lowerText(*supplier) : "";
  // Present with any value, also "false" or none.
  const bool openOnly = _param(call.query, "offen") != nullptr;
  const std::string* number = _param(call.query, "belegnummer");
  // Holds pointers into the store's own expenses, so that filtering and sorting copy no records.
  // They are good only while that collection is unchanged.
  std::vector<Expense*> kept;
  for (Expense& e : s.expenses) {
    // The filter accepts an exact contact id or any part of the supplier name, ignoring case. An
    // empty "lieferant" is part of every name and therefore filters nothing.
    if (supplier && e.contactId != *supplier &&
        lowerText(e.supplierName).find(supplierLower) == std::string::npos)
      continue;
    // Only an open amount of exactly zero drops out. A credit note with a negative open amount
    // stays in the list.
    if (openOnly && e.open().sign() == 0) continue;
    if (number && e.documentNumber != *number) continue;
    kept.push_back(&e);
  }
  kept = _search<Expense>(kept, _param(call.query, "suche"), [](const Expense& e) {
    return e.supplierName + " " + e.documentNumber + " " + e.note;
  });
  // The limit is capped at the number of matches because partial_sort must not be given a middle
  // beyond the end. Without "limit" it is 50.
  const auto limit = std::min<std::size_t>(kept.size(), _limit(call.query, 50));
  // Only the first "limit" entries are put in order, newest first; what follows them is left
  // unsorted and must not be read as a list. Expenses of the same date come in no fixed order.
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end(),
                    [](const Expense* a, const Expense* b) { return a->date > b->date; });
  Json out = Json::array();
  for (std::size_t i = 0; i < limit; ++i) out.push_back(_expense(*kept[i]));
  return {.value = out};
}

ApiReply checksums(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  Json out = Json::array();
  for (const Expense& e : s.expenses) {
    // Expenses without a receipt name are left out, and so are those for which the store returns
    // no checksum. The result can be shorter than the list of expenses.
    if (!e.fileName) continue;
    const auto sum = s.expenseFileSum(e.id);
    if (!sum) continue;
    out.push_back(Json{{"id", e.id},
                       {"datei", sum->first},
                       {"sha256", sum->second},
                       {"lieferant", e.supplierName},
                       {"belegnummer", e.documentNumber}});
  }
  return {.value = out};
}

ApiReply getExpense(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const Expense* e = s.expenses.find(call.args[0]);
  if (!e) return noExpense();
  Json out = _expense(*e);
  // The complete record sits under "daten" beside the short form, so the outer keys stay the same
  // as in the list.
  out["daten"] = e->toJson();
  return {.value = out};
}

// A receipt of a request: its bytes and its safe name.
std::pair<std::string, std::string> _receipt(const Json& file, const char* missing) {
  // The error text comes from the caller because the field sits at different depths:
  // "datei.base64" for a new expense, plain "base64" when a receipt is added later.
  const Json& encoded = _get(file, "base64");
  if (encoded.is_null()) throw FormatError(missing);
  std::string bytes = _base64(encoded);
  const auto name = _textOf(file, "name", TextKind::code);
  // A name from the request passes through safeFileName before it is used; without one the receipt
  // is called "Beleg.pdf".
  return {name ? safeFileName(*name) : "Beleg.pdf", std::move(bytes)};
}

// Saves the expense, with its receipt in the same transaction when there is one.
Expense& saveWithReceipt(Store& s, Expense& e,
                         const std::optional<std::pair<std::string, std::string>>& receipt) {
  if (!receipt) return s.saveExpense(e);
  // The name is set before the save, so the expense record and the stored file carry the same one.
  e.fileName = receipt->first;
  // The id is read before the save, so the expense must already carry it here, a new one included.
  // The callback writes the file through the client it is handed, which ties it to the transaction
  // of the expense.
  const std::string id = e.id;
  return s.saveExpense(
      e, [&](Store::Client t) { s.saveExpenseFile(id, receipt->first, receipt->second, t); });
}

ApiReply newExpense(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::financeWrite);
  const Json& body = _map(call.body);
  Expense e;
  // "lieferant" means a known contact, by id or number, and takes precedence over "lieferantName".
  // An unknown key is refused rather than falling back to the free name, which would leave the
  // expense without its contact.
  if (const std::optional<std::string> key = optionalText(body, "lieferant")) {
    const ContactRecord* found = nullptr;
    for (const ContactRecord& c : s.contacts)
      if (c.id == *key || c.number == *key) {
        found = &c;
        break;
      }
    if (!found) throw FormatError("Lieferant " + *key + " nicht gefunden");
    e.supplierName = found->name;
    e.contactId = found->id;
  } else if (const auto name = optionalText(body, "lieferantName")) {
    e.supplierName = *name;
  } else {
    throw FormatError("lieferant oder lieferantName angeben");
  }
  const Json& lineList = _get(body, "positionen");
  // _lines makes the same test again further down. Made here, it reports missing lines before the
  // other fields are read and can fail.
  if (!lineList.is_array() || lineList.empty()) throw FormatError("positionen fehlen");
  e.documentNumber = optionalText(body, "belegnummer").value_or("");
  // Without "datum" the expense keeps the date it was constructed with, whereas a missing
  // "faellig" leaves it without a due date.
  if (auto date = _date(_get(body, "datum"))) e.date = *date;
  e.dueDate = _date(_get(body, "faellig"));
  e.note = optionalText(body, "notiz", TextKind::text).value_or("");
  e.projectId = optionalText(body, "projekt");
  if (const auto construction = _boolOf(body, "bauleistung")) e.constructionService = *construction;
  e.lines = _lines(body);
  // A duplicate has the same document number and either the same contact or the same supplier
  // name, ignoring case. The name test also finds an expense entered without a contact. Without a
  // number there is nothing to compare, so such expenses are not tested.
  if (!e.documentNumber.empty()) {
    const std::string nameLower = lowerText(e.supplierName);
    for (const Expense& old : s.expenses)
      if (old.documentNumber == e.documentNumber &&
          ((e.contactId && old.contactId == e.contactId) ||
           lowerText(old.supplierName) == nameLower)) {
        ApiReply r = ApiReply::error(409, "Beleg ist schon erfasst");
        // The id of the existing expense lets the client go on with that one, for example to add
        // its receipt.
        r.value["id"] = old.id;
        return r;
      }
  }
  std::optional<std::pair<std::string, std::string>> receipt;
  // The receipt is optional: a "datei" that is not an object counts as none. It is decoded only
  // after the duplicate test, so a duplicate answers 409 whatever its receipt looks like.
  if (const Json& file = _get(body, "datei"); file.is_object())
    receipt = _receipt(file, "datei.base64 fehlt");
  return {.status = 201, .value = _expense(saveWithReceipt(s, e, receipt))};
}

// The note without the marker a bank rule leaves on an expense it made
// without a receipt: "Aus Bankregel „…“, Beleg fehlt".
std::string withoutMissingReceipt(std::string note) {
  const std::string head = "Aus Bankregel „";
  const std::string close = "“";
  const std::string tail = close + ", Beleg fehlt";
  std::size_t from = 0;
  // Removes each complete marker: "Miete Aus Bankregel „Strom“, Beleg fehlt" becomes "Miete".
  // After an erase the search goes on from the same position, since the following text has moved
  // up.
  while ((from = note.find(head, from)) != std::string::npos) {
    const std::size_t end = note.find(close, from + head.size());
    // The npos test has to come first, as compare throws for a start beyond the end of the text. A
    // head without the matching tail is ordinary text; it is stepped over, otherwise the loop
    // would find it again forever.
    if (end != std::string::npos && note.compare(end, tail.size(), tail) == 0)
      note.erase(from, end + tail.size() - from);
    else
      from += head.size();
  }
  return std::string(trimSpace(note));
}

ApiReply attachReceipt(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::financeWrite);
  const Expense* found = s.expenses.find(call.args[0]);
  if (!found) return noExpense();
  // A receipt is never replaced through this route. The answer is 409 with the name of the present
  // one, before the body is read.
  if (found->fileName) {
    ApiReply r = ApiReply::error(409, "Ausgabe hat schon einen Beleg (" + *found->fileName + ")");
    r.value["id"] = found->id;
    return r;
  }
  const auto receipt = _receipt(_map(call.body), "base64 fehlt");
  // The changes go to a copy, so the record behind found is not altered here before the save.
  Expense e = *found;
  e.note = withoutMissingReceipt(e.note);
  return {.value = _expense(saveWithReceipt(s, e, receipt))};
}

ApiReply payExpense(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::financeWrite);
  const Expense* found = s.expenses.find(call.args[0]);
  if (!found) return noExpense();
  const Json& body = _map(call.body);
  const Decimal open = found->open();
  // Without "betrag" the whole open amount is paid.
  const Decimal amount = _decOf(body, "betrag", Measure::amount).value_or(open);
  // For a credit note the signs turn round: with -50 open, -50 and -20 are accepted, while -60, 0
  // and 10 are refused. With 50 open, amounts above 0 up to 50 pass. With nothing open every
  // amount is refused, as none is both above 0 and at most 0.
  if (open.sign() < 0) {
    if (amount < open || amount.sign() >= 0)
      throw FormatError(
          "Gutschrift: betrag muss negativ und betragsmäßig höchstens der offene Betrag (" +
          open.toString() + ") sein");
  } else if (amount.sign() <= 0 || amount > open) {
    throw FormatError("betrag muss größer 0 und höchstens der offene Betrag (" + open.toString() +
                      ") sein");
  }
  Payment p;
  p.amount = amount;
  // A payment without a date is dated with the present moment, and one without "art" counts as a
  // bank transfer.
  p.date = _date(_get(body, "datum")).value_or(LocalDateTime::now());
  p.method = optionalText(body, "art").value_or("Überweisung");
  p.note = optionalText(body, "notiz", TextKind::text).value_or("");
  Expense e = *found;
  // The payment is added to the earlier ones, so an expense can be settled in several parts.
  e.payments.push_back(p);
  return {.value = _expense(s.saveExpense(e))};
}

ApiReply addLines(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::financeWrite);
  const Expense* found = s.expenses.find(call.args[0]);
  if (!found) return noExpense();
  const Json& body = _map(call.body);
  // The new lines are read in full before the expense is copied, so a faulty one ends the request
  // with nothing changed.
  std::vector<ExpenseLine> more = _lines(body);
  Expense e = *found;
  e.lines.insert(e.lines.end(), more.begin(), more.end());
  // A note of nothing but spaces counts as none and leaves the old note untouched. Otherwise the
  // new text goes on its own line below the old, or stands alone when the old one is blank.
  const std::string added(trimSpace(optionalText(body, "notiz", TextKind::text).value_or("")));
  if (!added.empty()) {
    const std::string old(trimSpace(e.note));
    e.note = old.empty() ? added : old + "\n" + added;
  }
  return {.value = _expense(s.saveExpense(e))};
}

}  // namespace

std::vector<Route> expenseRoutes() {
  // "{ausgabe}" reaches the handlers as call.args[0]. The path ausgaben/pruefsummen also fits the
  // pattern with the placeholder, so the fixed route is listed ahead of it; keep that order, or a
  // first-match lookup would take "pruefsummen" for an id.
  return {
      {16,
       "GET",
       {"ausgaben"},
       listExpenses,
       nullptr,
       {"lieferant", "offen", "belegnummer", "suche", "limit"}},
      {22, "GET", {"ausgaben", "pruefsummen"}, checksums},
      {23, "GET", {"ausgaben", "{ausgabe}"}, getExpense},
      {24, "POST", {"ausgaben"}, newExpense},
      {25, "POST", {"ausgaben", "{ausgabe}", "datei"}, attachReceipt},
      {26, "POST", {"ausgaben", "{ausgabe}", "zahlung"}, payExpense},
      {27, "POST", {"ausgaben", "{ausgabe}", "positionen"}, addLines},
  };
}

}  // namespace korvane::api
