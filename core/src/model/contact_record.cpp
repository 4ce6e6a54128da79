/*
 * Maps contacts, their further addresses and their persons to and from Json, and answers questions
 * about one contact by scanning its own vectors. Reading fills a default-constructed struct key by
 * key, so a generated id or "DE" can stand where the input has no value, while a contact itself
 * must bring an id. The main address is not stored among the further ones: it is built from the
 * contact's flat fields whenever a lookup needs it. Lookups return copies, so changing a result
 * leaves the contact as it was. The two functions at the end normalise typed country codes and VAT
 * ids.
 */
#include "core/src/model/contact_record.h"

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

// Appends the non-empty parts, joined by `sep`.
void joinNonEmpty(std::string& out, std::string_view part, std::string_view sep) {
  // An empty part adds neither text nor separator. The separator depends on what `out` already
  // holds, not on the part's place, so "", "Anna", "Berg" gives "Anna Berg" without a leading
  // blank.
  if (part.empty()) return;
  if (!out.empty()) out += sep;
  out += part;
}

// Strips the blank character only; tabs and no-break spaces stay. Text made of blanks alone gives
// "". For " Berlin", b is 1 and e is 6, so 6 characters are kept.
std::string trimSpaces(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

ContactPerson ContactPerson::fromJson(const Json& map) {
  ContactPerson p;
  // The fallback is the id that newId() gave `p` on construction, so a person stored without an id
  // still gets one.
  p.id = readText(map, "id", p.id);
  p.salutation = readText(map, "salutation");
  p.firstName = readText(map, "firstName");
  p.lastName = readText(map, "lastName");
  p.position = readText(map, "position");
  p.email = readText(map, "email");
  p.phone = readText(map, "phone");
  p.mobile = readText(map, "mobile");
  p.isPrimary = readBool(map, "isPrimary");
  return p;
}

Json ContactPerson::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["salutation"] = salutation;
  j["firstName"] = firstName;
  j["lastName"] = lastName;
  j["position"] = position;
  j["email"] = email;
  j["phone"] = phone;
  j["mobile"] = mobile;
  j["isPrimary"] = isPrimary;
  return j;
}

std::string ContactPerson::fullName() const {
  std::string out;
  for (const std::string* part : {&salutation, &firstName, &lastName})
    joinNonEmpty(out, *part, " ");
  return out;
}

ContactAddress ContactAddress::fromJson(const Json& map) {
  ContactAddress a;
  a.id = readText(map, "id", a.id);
  // `other` is the fallback kind, the same as the struct's own default.
  a.kind = readEnum(kAddressKinds, map, "kind", AddressKind::other);
  a.name = readText(map, "name");
  a.street = readText(map, "street");
  a.extra = readText(map, "extra");
  a.postcode = readText(map, "postcode");
  a.city = readText(map, "city");
  a.countryCode = readText(map, "countryCode", "DE");
  a.isDefault = readBool(map, "isDefault");
  return a;
}

Json ContactAddress::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  // Qualified because the member `name` hides the free function name(AddressKind) inside this
  // struct.
  j["kind"] = korvane::name(kind);
  j["name"] = name;
  j["street"] = street;
  j["extra"] = extra;
  j["postcode"] = postcode;
  j["city"] = city;
  j["countryCode"] = countryCode;
  j["isDefault"] = isDefault;
  return j;
}

std::string ContactAddress::oneLine() const {
  std::string out;
  joinNonEmpty(out, name, ", ");
  joinNonEmpty(out, street, ", ");
  // With only a city the joined text is " Berlin", and with neither part it is " ". Trimming
  // removes the stray blank, and in the second case leaves an empty part that joinNonEmpty drops,
  // so no ", " is left at the end.
  joinNonEmpty(out, trimSpaces(postcode + " " + city), ", ");
  return out;
}

ContactRecord ContactRecord::fromJson(const Json& map) {
  ContactRecord c;
  // Checked before anything is read: a contact's id is mandatory, whereas persons and addresses
  // fall back to a generated one.
  requireField(map, "id");
  c.id = readText(map, "id");
  c.number = readText(map, "number");
  c.role = readEnum(kContactRoles, map, "role", ContactRole::customer);
  c.isCompany = readBool(map, "isCompany", true);
  c.name = readText(map, "name");
  c.contactPerson = readText(map, "contactPerson");
  c.street = readText(map, "street");
  c.addressExtra = readText(map, "addressExtra");
  c.postcode = readText(map, "postcode");
  c.city = readText(map, "city");
  c.countryCode = readText(map, "countryCode", "DE");
  c.email = readText(map, "email");
  c.invoiceEmail = readText(map, "invoiceEmail");
  c.phone = readText(map, "phone");
  c.vatId = readText(map, "vatId");
  c.leitwegId = readText(map, "leitwegId");
  c.xrechnungSyntax = readText(map, "xrechnungSyntax");
  c.language = readText(map, "language");
  c.paymentDays = readOptInt(map, "paymentDays");
  // A null must leave the key unset, since unset is a state of its own that toJson writes as null.
  // Reading it regardless would lose that distinction.
  if (!field(map, "defaultTaxKey").is_null()) c.defaultTaxKey = readTaxKey(map, "defaultTaxKey");
  c.discountPercent = _dec(field(map, "discountPercent"));
  c.website = readText(map, "website");
  c.exemptionCertificateUntil = _date(field(map, "exemptionCertificateUntil"));
  c.notes = readText(map, "notes");
  c.debtorAccount = readText(map, "debtorAccount");
  c.creditorAccount = readText(map, "creditorAccount");
  c.addresses = readList<ContactAddress>(map, "addresses");
  c.persons = readList<ContactPerson>(map, "persons");
  c.tags = readTexts(map, "tags");
  c.inspections = readList<InspectionItem>(map, "inspections");
  c.iban = readText(map, "iban");
  c.bic = readText(map, "bic");
  return c;
}

Json ContactRecord::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["number"] = number;
  j["role"] = korvane::name(role);
  j["isCompany"] = isCompany;
  j["name"] = name;
  j["contactPerson"] = contactPerson;
  j["street"] = street;
  j["addressExtra"] = addressExtra;
  j["postcode"] = postcode;
  j["city"] = city;
  j["countryCode"] = countryCode;
  j["email"] = email;
  j["invoiceEmail"] = invoiceEmail;
  j["phone"] = phone;
  j["vatId"] = vatId;
  j["leitwegId"] = leitwegId;
  // Some optional fields are written only when they hold something, others always, as an empty
  // text or null. A reader of this Json must therefore accept a missing key as empty.
  if (!xrechnungSyntax.empty()) j["xrechnungSyntax"] = xrechnungSyntax;
  if (!language.empty()) j["language"] = language;
  // Both branches are wrapped in Json because the conditional operator needs one common type.
  j["paymentDays"] = paymentDays ? Json(*paymentDays) : Json(nullptr);
  j["defaultTaxKey"] = defaultTaxKey ? Json(korvane::name(*defaultTaxKey)) : Json(nullptr);
  if (discountPercent) j["discountPercent"] = decJson(*discountPercent);
  if (!website.empty()) j["website"] = website;
  j["exemptionCertificateUntil"] = _iso(exemptionCertificateUntil);
  j["notes"] = notes;
  if (!debtorAccount.empty()) j["debtorAccount"] = debtorAccount;
  if (!creditorAccount.empty()) j["creditorAccount"] = creditorAccount;
  j["addresses"] = listJson(addresses);
  j["persons"] = listJson(persons);
  if (!tags.empty()) j["tags"] = tags;
  if (!inspections.empty()) j["inspections"] = listJson(inspections);
  if (!iban.empty()) j["iban"] = iban;
  if (!bic.empty()) j["bic"] = bic;
  return j;
}

std::string ContactRecord::displayName() const { return name.empty() ? "(ohne Namen)" : name; }

ContactAddress ContactRecord::mainAddress() const {
  // Designated initialisers must follow the order in which ContactAddress declares its members.
  // Since `id` is given here, its default newId() does not run. The empty name means that the
  // contact's own name stays the recipient.
  return {.id = "main",
          .kind = AddressKind::billing,
          .name = "",
          .street = street,
          .extra = addressExtra,
          .postcode = postcode,
          .city = city,
          .countryCode = countryCode,
          .isDefault = false};
}

std::vector<ContactAddress> ContactRecord::allAddresses() const {
  std::vector<ContactAddress> out;
  out.reserve(addresses.size() + 1);
  out.push_back(mainAddress());
  out.insert(out.end(), addresses.begin(), addresses.end());
  return out;
}

std::optional<ContactAddress> ContactRecord::addressById(std::string_view wanted) const {
  // "main" is reserved for the address built from the flat fields. It is tested first, so a
  // further address stored under that id would not be reached.
  if (wanted == "main") return mainAddress();
  for (const ContactAddress& a : addresses)
    if (a.id == wanted) return a;
  return std::nullopt;
}

std::optional<ContactAddress> ContactRecord::defaultAddress(AddressKind kind) const {
  // Remembers the first address of the kind while the search for a marked one goes on. With
  // delivery addresses A (unmarked) and B (default) the result is B; without B's mark it is A.
  const ContactAddress* first = nullptr;
  for (const ContactAddress& a : addresses) {
    if (a.kind != kind) continue;
    if (a.isDefault) return a;
    if (!first) first = &a;
  }
  if (first) return *first;
  // Only billing has this last resort; for the other kinds the caller must handle an empty result.
  if (kind == AddressKind::billing) return mainAddress();
  return std::nullopt;
}

std::optional<ContactPerson> ContactRecord::primaryPerson() const {
  for (const ContactPerson& p : persons)
    if (p.isPrimary) return p;
  // Must come before front(), which is undefined on an empty vector.
  if (persons.empty()) return std::nullopt;
  return persons.front();
}

std::optional<ContactPerson> ContactRecord::personById(std::string_view wanted) const {
  for (const ContactPerson& p : persons)
    if (p.id == wanted) return p;
  return std::nullopt;
}

// Blanks inside the text stay, unlike in vatIdOf: " de " becomes "DE", but "d e" becomes "D E".
std::string countryCodeOf(std::string_view text) { return upperText(trimBlanks(text)); }

std::string vatIdOf(std::string_view text) {
  const std::string upper = upperText(text);
  std::string out;
  out.reserve(upper.size());
  // The loop has no step of its own: nextCodePoint moves `i` past one character, and the bytes
  // from `at` to `i` are copied unless that character is white space. Going by code points
  // recognises blanks of several bytes and keeps other characters whole. "de 123 456" becomes
  // "DE123456".
  for (std::size_t i = 0; i < upper.size();) {
    const std::size_t at = i;
    if (!isWhiteSpace(nextCodePoint(upper, i))) out.append(upper, at, i - at);
  }
  return out;
}

}  // namespace korvane
