#include "ui/contacts/contacts.h"

#include <algorithm>

#include "core/src/model/tax_key.h"
#include "data/src/store.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

enum class Rule { asTyped, trimmed, upper, vatId };

struct Field {
  std::string_view key;
  std::string ContactRecord::*member;
  Rule rule = Rule::asTyped;
};
constexpr Field kFields[] = {
    {"name", &ContactRecord::name},
    {"number", &ContactRecord::number},
    {"debtorAccount", &ContactRecord::debtorAccount, Rule::trimmed},
    {"creditorAccount", &ContactRecord::creditorAccount, Rule::trimmed},
    {"contactPerson", &ContactRecord::contactPerson},
    {"addressExtra", &ContactRecord::addressExtra},
    {"street", &ContactRecord::street},
    {"postcode", &ContactRecord::postcode},
    {"city", &ContactRecord::city},
    {"countryCode", &ContactRecord::countryCode, Rule::upper},
    {"email", &ContactRecord::email},
    {"invoiceEmail", &ContactRecord::invoiceEmail},
    {"phone", &ContactRecord::phone},
    {"website", &ContactRecord::website, Rule::trimmed},
    {"vatId", &ContactRecord::vatId, Rule::vatId},
    {"leitwegId", &ContactRecord::leitwegId, Rule::trimmed},
    {"notes", &ContactRecord::notes},
};

std::string applyRule(Rule rule, const QString& text) {
  switch (rule) {
    case Rule::asTyped:
      return text.toStdString();
    case Rule::trimmed:
      return trimmedText(text.toStdString());
    case Rule::upper:
      return countryCodeOf(text.toStdString());
    case Rule::vatId:
      return vatIdOf(text.toStdString());
  }
  return {};
}

template <class T>
bool indexInList(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size());
}

}  // namespace

std::vector<std::string> tagsOf(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string piece = trimmedText(text.substr(start, comma - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

void addPerson(ContactRecord& c) {
  if (c.persons.empty()) {
    const std::string legacy = trimmedText(c.contactPerson);
    if (!legacy.empty()) c.persons.push_back(ContactPerson{.lastName = legacy, .isPrimary = true});
  }
  c.persons.push_back(ContactPerson{.isPrimary = c.persons.empty()});
}

void setDefaultAddress(ContactRecord& c, std::size_t index, bool on) {
  if (index >= c.addresses.size()) return;
  const AddressKind kind = c.addresses[index].kind;
  for (ContactAddress& a : c.addresses)
    if (a.kind == kind) a.isDefault = false;
  c.addresses[index].isDefault = on;
}

void setPrimaryPerson(ContactRecord& c, std::size_t index, bool on) {
  if (index >= c.persons.size()) return;
  for (ContactPerson& p : c.persons) p.isPrimary = false;
  c.persons[index].isPrimary = on;
}

// ---- ContactEditorModel ----

ContactEditorModel::ContactEditorModel(QObject* parent) : QObject(parent) {}

Store* ContactEditorModel::store() const { return context_ ? context_->store() : nullptr; }

void ContactEditorModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

void ContactEditorModel::start(const QString& contactId) {
  asker_.clear();
  savedId_.clear();
  const ContactRecord* stored =
      store() && !contactId.isEmpty() ? store()->contact(contactId.toStdString()) : nullptr;
  given_ = stored ? *stored : ContactRecord{};
  // A complete copy through the record's JSON form; the given one stays untouched.
  work_ = ContactRecord::fromJson(given_.toJson());
  title_ = stored ? qstr("Kontakt " + given_.number) : QString("Neuer Kontakt");
  emit changed();
  emit listsChanged();
}

bool ContactEditorModel::isNew() const { return !store() || !store()->contact(given_.id); }

QVariantMap ContactEditorModel::form() const {
  QVariantMap out;
  for (const Field& f : kFields) out[qstr(f.key)] = qstr(work_.*(f.member));
  out["role"] = qstr(name(work_.role));
  out["isCompany"] = work_.isCompany;
  out["nameLabel"] = work_.isCompany ? "Firma / Behörde *" : "Name *";
  out["showDebtor"] = work_.role != ContactRole::supplier;
  out["showCreditor"] = work_.role != ContactRole::customer;
  out["showContactPerson"] = work_.isCompany && work_.persons.empty();
  out["showInspections"] = work_.role != ContactRole::supplier;
  out["discount"] = work_.discountPercent ? qstr(work_.discountPercent->toString()) : QString();
  out["language"] = work_.language == "en" ? "en" : "";
  out["syntax"] = qstr(work_.xrechnungSyntax);
  out["paymentDays"] = work_.paymentDays ? QString::number(*work_.paymentDays) : QString();
  out["taxKey"] = work_.defaultTaxKey ? qstr(name(*work_.defaultTaxKey)) : QString();
  out["exemption"] =
      work_.exemptionCertificateUntil ? toQDate(work_.exemptionCertificateUntil->date()) : QDate();
  std::string tags;
  for (const auto& t : work_.tags) tags += (tags.empty() ? "" : ", ") + t;
  out["tags"] = qstr(tags);
  out["hasAddresses"] = !work_.addresses.empty();
  return out;
}

QVariantList ContactEditorModel::addresses() const {
  QVariantList out;
  for (std::size_t i = 0; i < work_.addresses.size(); ++i) {
    const ContactAddress& a = work_.addresses[i];
    out << QVariantMap{{"index", static_cast<int>(i)},       {"key", qstr(a.id)},
                       {"kind", qstr(name(a.kind))},         {"name", qstr(a.name)},
                       {"street", qstr(a.street)},           {"extra", qstr(a.extra)},
                       {"postcode", qstr(a.postcode)},       {"city", qstr(a.city)},
                       {"countryCode", qstr(a.countryCode)}, {"isDefault", a.isDefault}};
  }
  return out;
}

QVariantList ContactEditorModel::persons() const {
  QVariantList out;
  for (std::size_t i = 0; i < work_.persons.size(); ++i) {
    const ContactPerson& p = work_.persons[i];
    out << QVariantMap{{"index", static_cast<int>(i)},     {"key", qstr(p.id)},
                       {"salutation", qstr(p.salutation)}, {"firstName", qstr(p.firstName)},
                       {"lastName", qstr(p.lastName)},     {"position", qstr(p.position)},
                       {"email", qstr(p.email)},           {"phone", qstr(p.phone)},
                       {"mobile", qstr(p.mobile)},         {"isPrimary", p.isPrimary}};
  }
  return out;
}

QString ContactEditorModel::inspectionList() const { return screenHooks().inspectionList; }

void ContactEditorModel::editInspections(
    const std::function<void(std::vector<InspectionItem>&)>& change) {
  change(work_.inspections);
  emit changed();
}

QVariantList ContactEditorModel::taxKeys() const {
  QVariantList out{QVariantMap{{"name", ""}, {"label", "wie Firmeneinstellung"}}};
  for (const auto& k : kTaxKeys)
    out << QVariantMap{{"name", qstr(k.name)}, {"label", qstr(k.label)}};
  return out;
}

QVariantList ContactEditorModel::addressKinds() const {
  QVariantList out;
  for (const auto& k : kAddressKinds)
    out << QVariantMap{{"name", qstr(k.name)}, {"label", qstr(k.label)}};
  return out;
}

void ContactEditorModel::set(const QString& key, const QString& text) {
  if (key == "tags") {
    work_.tags = tagsOf(text.toStdString());
  } else if (key == "paymentDays") {
    bool whole = false;
    const qlonglong days = text.trimmed().toLongLong(&whole);
    work_.paymentDays = whole ? std::optional<std::int64_t>(days) : std::nullopt;
  } else {
    for (const Field& f : kFields)
      if (f.key == key.toStdString()) work_.*(f.member) = applyRule(f.rule, text);
  }
  emit changed();
}

void ContactEditorModel::setRole(const QString& role) {
  for (const auto& r : kContactRoles)
    if (r.name == role.toStdString()) work_.role = r.value;
  emit changed();
}

void ContactEditorModel::setCompany(bool company) {
  work_.isCompany = company;
  emit changed();
}

void ContactEditorModel::setDiscount(const QString& value) {
  Decimal d;
  const bool read = !value.isEmpty() && Decimal::tryParse(value.toStdString(), d);
  work_.discountPercent = read && d.sign() != 0 ? std::optional<Decimal>(d) : std::nullopt;
  emit changed();
}

void ContactEditorModel::setLanguage(const QString& language) {
  work_.language = language == "en" ? "en" : "";
  emit changed();
}

void ContactEditorModel::setSyntax(const QString& syntax) {
  work_.xrechnungSyntax = syntax.toStdString();
  emit changed();
}

void ContactEditorModel::setTaxKey(const QString& key) {
  work_.defaultTaxKey =
      key.isEmpty() ? std::nullopt : std::optional<TaxKey>(taxKeyFromName(key.toStdString()));
  emit changed();
}

void ContactEditorModel::setExemption(const QDate& date) {
  if (auto d = fromQDate(date)) work_.exemptionCertificateUntil = LocalDateTime(*d);
  emit changed();
}

void ContactEditorModel::clearExemption() {
  work_.exemptionCertificateUntil.reset();
  emit changed();
}

void ContactEditorModel::addAddress() {
  work_.addresses.push_back(
      ContactAddress{.kind = AddressKind::delivery, .countryCode = work_.countryCode});
  emit changed();
  emit listsChanged();
}

void ContactEditorModel::setAddress(int index, const QString& key, const QString& text) {
  if (!indexInList(work_.addresses, index)) return;
  ContactAddress& a = work_.addresses[static_cast<std::size_t>(index)];
  const std::string v = text.toStdString();
  if (key == "name") a.name = v;
  if (key == "street") a.street = v;
  if (key == "extra") a.extra = v;
  if (key == "postcode") a.postcode = v;
  if (key == "city") a.city = v;
  if (key == "countryCode") a.countryCode = countryCodeOf(text.toStdString());
}

void ContactEditorModel::setAddressKind(int index, const QString& kind) {
  if (!indexInList(work_.addresses, index)) return;
  for (const auto& k : kAddressKinds)
    if (k.name == kind.toStdString())
      work_.addresses[static_cast<std::size_t>(index)].kind = k.value;
  emit listsChanged();
}

void ContactEditorModel::setAddressDefault(int index, bool on) {
  if (!indexInList(work_.addresses, index)) return;
  setDefaultAddress(work_, static_cast<std::size_t>(index), on);
  emit listsChanged();
}

void ContactEditorModel::removeAddress(int index) {
  if (!indexInList(work_.addresses, index)) return;
  work_.addresses.erase(work_.addresses.begin() + index);
  emit changed();
  emit listsChanged();
}

void ContactEditorModel::addPerson() {
  korvane::ui::addPerson(work_);
  emit changed();
  emit listsChanged();
}

void ContactEditorModel::setPerson(int index, const QString& key, const QString& text) {
  if (!indexInList(work_.persons, index)) return;
  ContactPerson& p = work_.persons[static_cast<std::size_t>(index)];
  const std::string v = text.toStdString();
  if (key == "salutation") p.salutation = v;
  if (key == "firstName") p.firstName = v;
  if (key == "lastName") p.lastName = v;
  if (key == "position") p.position = v;
  if (key == "email") p.email = trimmedText(v);
  if (key == "phone") p.phone = v;
  if (key == "mobile") p.mobile = v;
}

void ContactEditorModel::setPersonPrimary(int index, bool on) {
  if (!indexInList(work_.persons, index)) return;
  setPrimaryPerson(work_, static_cast<std::size_t>(index), on);
  emit listsChanged();
}

void ContactEditorModel::removePerson(int index) {
  if (!indexInList(work_.persons, index)) return;
  work_.persons.erase(work_.persons.begin() + index);
  emit changed();
  emit listsChanged();
}

bool ContactEditorModel::save() {
  if (!store()) return false;
  if (trimmedText(work_.name).empty()) {
    context_->toast("Name fehlt", true);
    return false;
  }
  // A fresh copy for the repository, so that later edits of the working
  // copy cannot reach it; the repository puts its stored copy into its list.
  Json map = work_.toJson();
  map["id"] = given_.id;
  ContactRecord next = ContactRecord::fromJson(map);
  if (!storeCall(context_, [&] { store()->saveContact(next); })) return false;
  savedId_ = qstr(next.id);
  emit finished(savedId_);
  return true;
}

void ContactEditorModel::saveAgain() {
  if (const ContactRecord* c = store() ? store()->contact(savedId_.toStdString()) : nullptr) {
    ContactRecord again = *c;
    storeCall(context_, [&] { store()->saveContact(again); });
  }
}

void ContactEditorModel::remove() {
  if (!store() || isNew()) return;
  const Question q = asker_.ask("confirm",
                                {{"title", "Kontakt löschen?"},
                                 {"message", qstr(given_.name + " wird gelöscht.")},
                                 {"ok", "Löschen"},
                                 {"danger", true}},
                                [this](bool confirmed, const QVariantMap&) {
                                  if (!confirmed) return;
                                  if (storeCall(context_, [&] { store()->deleteContact(given_); }))
                                    emit finished(QString());
                                });
  emit ask(q.id, q.kind, q.content);
}

void ContactEditorModel::answer(int id, bool confirmed, const QVariantMap& values) {
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, values);
}

}  // namespace korvane::ui
