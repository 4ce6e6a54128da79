// Contact and article routes.

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// The items whose search text holds every word of "suche", the first "limit" of them.
template <class T, class Text, class Form>
Json searched(RecordList<T>& list, const ApiCall& call, Text text, Form form) {
  // Works on pointers into the list, so no records are copied; the list must not change until the
  // reply is built.
  std::vector<T*> items;
  items.reserve(list.size());
  for (T& item : list) items.push_back(&item);
  auto found = _search<T>(items, _param(call.query, "suche"), text);
  const auto limit = static_cast<std::size_t>(_limit(call.query, 50));
  Json out = Json::array();
  // Stops at whichever comes first, the hits or the limit: 80 hits with the default limit of 50
  // send 50, and 3 hits send 3.
  for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(form(*found[i]));
  return out;
}

// Number, name and city form one search text, so the words of a query may match in different
// fields, such as a name and a city. The spaces keep neighbouring fields from running together.
ApiReply listContacts(LocalApi& api, const ApiCall& call) {
  return {.value = searched(
              api.store().contacts, call,
              [](const ContactRecord& c) { return c.number + " " + c.name + " " + c.city; },
              [&](const ContactRecord& c) { return api._contact(c); })};
}

// Accepts the id or the contact number and returns the first match as its full record, not in the
// form the list uses.
ApiReply getContact(LocalApi& api, const ApiCall& call) {
  const std::string& key = call.args[0];
  for (const ContactRecord& c : api.store().contacts)
    if (c.id == key || c.number == key) return {.value = c.toJson()};
  return ApiReply::error(404, "Kontakt nicht gefunden");
}

ApiReply listArticles(LocalApi& api, const ApiCall& call) {
  return {.value = searched(
              api.store().articles, call,
              [](const Article& a) { return a.number + " " + a.name + " " + a.description; },
              [](const Article& a) {
                // The price is sent as text through toString, without being rounded to two places
                // here.
                return Json{{"id", a.id},
                            {"nummer", a.number},
                            {"name", a.name},
                            {"beschreibung", a.description},
                            {"einheit", a.unitCode},
                            {"preis", a.price.toString()},
                            {"steuer", name(a.taxKey)}};
              })};
}

// Reads and checks the body first, then looks for an existing contact, and saves last, so a
// refused request stores nothing.
ApiReply createContact(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  const Json& body = _map(call.body);
  auto text = [&](const char* key, const char* byDefault, TextKind kind = TextKind::line) {
    return _textOr(body, key, byDefault, kind);
  };
  // trimmedView gives a view, so its text is copied into an owning string within the same
  // statement. A name made up of spaces ends up empty and is refused below.
  const std::string name(trimmedView(text("name", "")));
  if (name.empty()) throw FormatError("name fehlt");
  const std::string roleWord = text("rolle", "");
  // German and English words are both accepted and compared exactly; a missing or different word
  // leaves the role at customer.
  ContactRole role = ContactRole::customer;
  if (roleWord == "lieferant" || roleWord == "supplier") role = ContactRole::supplier;
  if (roleWord == "beides" || roleWord == "both") role = ContactRole::both;
  ContactRecord c;
  c.name = name;
  c.role = role;
  c.street = text("strasse", "");
  c.postcode = text("plz", "", TextKind::code);
  c.city = text("ort", "");
  // As the contact editor stores them, so that a record reads the same
  // however it came in.
  c.countryCode = countryCodeOf(text("land", "DE"));
  c.email = text("email", "");
  c.phone = text("telefon", "", TextKind::code);
  c.vatId = vatIdOf(text("ustId", ""));
  c.notes = text("notiz", "", TextKind::text);
  // The search uses the trimmed name, so " Meier " is looked up as "Meier". It has to run before
  // saving, or the new contact could be found as its own duplicate. The 409 reply carries the id
  // and number of the existing contact.
  if (const ContactRecord* same = s.contactNamed(role, name))
    return {.status = 409,
            .value = Json{
                {"fehler", "Kontakt gibt es schon"}, {"id", same->id}, {"nummer", same->number}}};
  // The reply is built from the stored record, because c was given neither an id nor a number
  // here.
  ContactRecord& saved = s.saveContact(c);
  return {.status = 201, .value = api._contact(saved)};
}

}  // namespace

// The trailing lists name the query parameters that searched reads for both list routes.
std::vector<Route> contactRoutes() {
  return {
      {4, "GET", {"kontakte"}, listContacts, nullptr, {"suche", "limit"}},
      {5, "GET", {"kontakte", "{kontakt}"}, getContact},
      {6, "GET", {"artikel"}, listArticles, nullptr, {"suche", "limit"}},
      {15, "POST", {"kontakte"}, createContact},
  };
}

}  // namespace korvane::api
