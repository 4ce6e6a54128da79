// Payment routes: the proposed transfers for open expenses, and a SEPA
// transfer file (or CSV list) from the transfers a client sends.

#include <stdexcept>
#include <vector>

#include "api/src/local_api.h"
#include "core/src/bank/bank.h"
#include "core/src/bank/sepa_transfer.h"
#include "core/src/base/errors.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Answers payment proposals as JSON and turns a posted list of transfers into SEPA XML or CSV
// text. Both routes check a finance right before they look at the request. For a file, orderOf
// builds one order per posted object and transferFile adds the debtor account, date and version;
// file.problems() must then come back empty before any text is written. Transfers are marked in
// the store last, and only on request.
Json _transfer(const TransferOrder& o) {
  Json parts = Json::object();
  for (const auto& [id, part] : o.parts) parts[id] = part.toString();
  return Json{{"empfaenger", o.name},
              {"iban", o.ibanCompact()},
              {"bic", o.bic},
              {"betrag", o.amount.toString()},
              {"zweck", o.reference},
              {"faellig", o.dueDate ? Json(_ymd(*o.dueDate)) : Json(nullptr)},
              {"ausgaben", o.expenseIds},
              {"anteile", parts},
              {"fehler", o.problems()}};
}

// A member the route walks must have its JSON type.
const Json& listOf(const Json& map, const char* key) {
  const Json& v = _get(map, key);
  // Null passes, because iterating a null value runs zero times; callers can loop over the result
  // without a check of their own.
  if (!v.is_null() && !v.is_array()) throw FormatError(std::string(key) + " muss eine Liste sein");
  return v;
}

ApiReply proposals(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  // Present with any value, also "false" or none.
  const bool all = _param(call.query, "alle") != nullptr;
  // The proposals are worked out on copies of the store's expenses and contacts.
  const std::vector<Expense> expenses(s.expenses.begin(), s.expenses.end());
  const std::vector<ContactRecord> contacts(s.contacts.begin(), s.contacts.end());
  Json out = Json::array();
  for (const TransferOrder& o : transferProposals(expenses, contacts, all))
    out.push_back(_transfer(o));
  return {.value = out};
}

TransferOrder orderOf(const Store& s, const Json& t) {
  if (!t.is_object()) throw FormatError("Überweisung muss ein JSON-Objekt sein");
  TransferOrder o;
  for (const Json& id : listOf(t, "ausgaben"))
    o.expenseIds.push_back(_checkedText(id, "ueberweisungen.ausgaben", TextKind::code));
  // One unknown expense fails the whole request, since the exception also ends the loop over the
  // other orders.
  for (const std::string& id : o.expenseIds)
    if (!s.expenses.find(id)) throw FormatError("Ausgabe " + id + " nicht gefunden");
  const Json& parts = _get(t, "anteile");
  if (!parts.is_null() && !parts.is_object())
    throw FormatError("anteile muss ein JSON-Objekt sein");
  // A part for which _dec gives no value is kept as zero, so its id still appears in parts.
  if (parts.is_object())
    for (const auto& [id, value] : parts.items())
      o.parts[id] = _dec(value, "anteile." + id, Measure::amount).value_or(Decimal());
  o.amount = _decOf(t, "betrag", Measure::amount).value_or(Decimal());
  // From two expenses on, the split must match exactly: parts of 60.00 and 40.00 pass for a betrag
  // of 100.00, while 60.00 and 39.99 fail. Without anteile the sum is zero. A single expense needs
  // no split.
  if (o.expenseIds.size() >= 2) {
    Decimal sum;
    for (const auto& [id, part] : o.parts) sum += part;
    if (!(sum == o.amount))
      throw FormatError(
          "Bei mehreren Ausgaben anteile {Ausgabe-ID: Betrag} angeben, Summe = betrag");
  }
  auto text = [&](const char* key) {
    return _textOr(t, key, "", TextKind::line, "ueberweisungen.");
  };
  o.name = text("empfaenger");
  o.iban = text("iban");
  o.bic = text("bic");
  o.reference = text("zweck");
  return o;
}

ApiReply transferFile(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const Json& body = _map(call.body);
  // Both sides of the comparison go through compactIban, so they meet in the same form.
  const std::string wanted = compactIban(_textOr(body, "konto", ""));
  const BankAccount* own = nullptr;
  for (const BankAccount& a : s.company().bankAccounts) {
    // Without konto the first company account is taken; if the company has none, own stays null
    // and the request fails below.
    if (wanted.empty() || compactIban(a.iban) == wanted) {
      own = &a;
      break;
    }
  }
  if (!own) throw FormatError("Eigenes Konto nicht gefunden (konto = IBAN aus den Firmendaten).");

  SepaTransferFile file;
  for (const Json& t : listOf(body, "ueberweisungen")) file.orders.push_back(orderOf(s, t));
  const std::string formatText = _textOr(body, "format", "xml09");
  // The default xml09 gives v09; csv carries v09 as well, although toCsv writes the text then.
  file.version = formatText == "xml03" ? SepaVersion::v03 : SepaVersion::v09;
  file.executionDate = _date(_get(body, "ausfuehrung")).value_or(LocalDateTime::now()).date();
  file.debtorName = s.company().name;
  file.debtorIban = own->iban;
  file.debtorBic = own->bic.value_or("");
  // Only a JSON true switches this on; the text "true" or the number 1 does not.
  file.batchBooking = _get(body, "sammelbuchung") == Json(true);

  // All problems go into one message, separated by semicolons, so the client can correct them
  // together.
  if (const std::vector<std::string> problems = file.problems(); !problems.empty()) {
    std::string joined;
    for (const std::string& p : problems) joined += (joined.empty() ? "" : "; ") + p;
    throw FormatError(joined);
  }
  // The text before the flags: a file that cannot be written flags nothing.
  std::string text = formatText == "csv" ? file.toCsv() : file.toXml();
  if (_get(body, "vormerken") == Json(true)) s.markTransfersPrepared(file.orders);
  return {.value = Json{{"anzahl", file.orders.size()},
                        {"summe", SepaTransferFile::_amt(file.total())},
                        {"format", formatText},
                        {"datei", std::move(text)}}};
}

}  // namespace

std::vector<Route> paymentRoutes() {
  return {
      {34, "GET", {"zahlungen", "vorschlaege"}, proposals, nullptr, {"alle"}},
      {35, "POST", {"zahlungen", "datei"}, transferFile},
  };
}

}  // namespace korvane::api
