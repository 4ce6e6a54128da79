/*
 * Shows the chart of accounts as a searchable list and edits single accounts in a dialog. The
 * page's rebuild() reads company and contacts from the store and fills accounts_ and, index for
 * index, haystacks_; refilter() then puts the positions to show into shown_, from which row()
 * builds a line. A new context, its changed signal and the end of QML loading lead to rebuild(), a
 * new query or filter only to refilter(). The dialog begins with start(), collects the edits in
 * work_ and number_ and hands them over in save(). Writes to the store go through storeCall(),
 * whose result decides what follows.
 */
#include "ui/books/accounts_ui.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/text_case.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

// Accounts that belong to a contact: the list does not let them be tapped and the dialog does not
// offer their kinds.
bool personal(AccountKind k) { return k == AccountKind::debtor || k == AccountKind::creditor; }

}  // namespace

std::string duplicatesLine(const std::vector<ContactRecord>& contacts) {
  std::string entries;
  for (const auto& [number, users] : duplicatePersonalAccounts(contacts)) {
    std::string names;
    for (const ContactRecord* c : users)
      names +=
          (names.empty() ? "" : ", ") + (c->name.empty() ? std::string("(ohne Namen)") : c->name);
    // Numbers are parted by semicolons, the names on one number by commas: "10001 (A, B); 70001
    // (C, (ohne Namen))".
    entries += (entries.empty() ? "" : "; ") + number + " (" + names + ")";
  }
  if (entries.empty()) return {};
  return "Doppelt vergeben: " + entries + ". Im Kontakt eine andere Nummer eintragen.";
}

int contactsWithoutAccount(const std::vector<ContactRecord>& contacts) {
  return static_cast<int>(
      std::count_if(contacts.begin(), contacts.end(), [](const ContactRecord& c) {
        // A contact that is neither purely supplier nor purely customer needs both accounts;
        // lacking both, it still counts once.
        return (c.role != ContactRole::supplier && c.debtorAccount.empty()) ||
               (c.role != ContactRole::customer && c.creditorAccount.empty());
      }));
}

// ---- the page ----

AccountsPageModel::AccountsPageModel(QObject* parent) : BookRowsModel(parent) {}

void AccountsPageModel::componentComplete() {
  // QML sets the initial properties before this call; until then rebuild() returns at once, so the
  // first list is built with all of them in place.
  complete_ = true;
  rebuild();
}

void AccountsPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Otherwise changes in the former context would go on rebuilding a page that no longer shows it.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &AccountsPageModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

// context_ is a QPointer and turns null when the context is destroyed, so a null result covers
// both a lost context and one without a store.
Store* AccountsPageModel::store() const { return context_ ? context_->store() : nullptr; }

void AccountsPageModel::setQuery(const QString& query) {
  // An unchanged text ends here, so writing the same value back sets off neither a signal nor a
  // new list.
  if (ss(query) == query_) return;
  query_ = ss(query);
  emit filterChanged();
  refilter();
}

void AccountsPageModel::setFilter(const QString& filter) {
  if (ss(filter) == filter_) return;
  filter_ = ss(filter);
  emit filterChanged();
  refilter();
}

void AccountsPageModel::rebuild() {
  if (!complete_) return;
  Store* s = store();
  // Emptied before the store is looked at: without one, nothing of an earlier company stays on the
  // page.
  accounts_.clear();
  haystacks_.clear();
  title_.clear();
  assignLabel_.clear();
  duplicates_.clear();
  canEdit_ = false;
  if (s) {
    const std::vector<ContactRecord> contacts(s->contacts.begin(), s->contacts.end());
    accounts_ = AccountChart::of(s->company(), s->contacts).all();
    for (const LedgerAccount& a : accounts_)
      haystacks_.push_back(
          lowerText(a.number + " " + a.name + " " + std::string(label(a.function))));
    title_ = qstr("Kontenplan " + s->company().chartOfAccounts);
    canEdit_ = s->can(Permission::settingsWrite);
    const int missing = contactsWithoutAccount(contacts);
    // Assigning changes contacts, not settings, so it hangs on contactsWrite and is independent of
    // canEdit_.
    if (missing > 0 && s->can(Permission::contactsWrite))
      assignLabel_ =
          qstr(counted(missing, "Kontakt", "Kontakte") + " ohne Personenkonto: vergeben");
    duplicates_ = qstr(duplicatesLine(contacts));
  }
  emit listChanged();
  refilter();
}

void AccountsPageModel::refilter() {
  // size() and row() read shown_, so it is changed only between begin() and finish().
  begin();
  shown_.clear();
  const std::string q = lowerText(query_);
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    const AccountKind k = accounts_[i].kind;
    // A value such as "all" meets none of these three tests and lets every kind through.
    if (filter_ == "general" && personal(k)) continue;
    if (filter_ == "debtors" && k != AccountKind::debtor) continue;
    if (filter_ == "creditors" && k != AccountKind::creditor) continue;
    // Both sides are in lower case and the query is matched as one piece: "1200 bank" finds
    // account 1200 whose name starts with "Bank".
    if (!q.empty() && haystacks_[i].find(q) == std::string::npos) continue;
    shown_.push_back(i);
  }
  finish();
}

std::vector<std::string> AccountsPageModel::listed() const {
  std::vector<std::string> out;
  for (std::size_t i : shown_) out.push_back(accounts_[i].number);
  return out;
}

BookRow AccountsPageModel::row(int i) const {
  // Two steps from row to account: with shown_ = {2, 5}, row 1 is accounts_[5].
  const LedgerAccount& a = accounts_[shown_[static_cast<std::size_t>(i)]];
  std::vector<std::string> parts{std::string(label(a.kind))};
  if (a.function != AccountFunction::none) parts.emplace_back(label(a.function));
  if (a.vatRate) parts.push_back("Automatik " + rateText(*a.vatRate) + " %");
  if (!personal(a.kind)) parts.emplace_back(label(a.source));
  std::string subtitle;
  for (const std::string& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
  BookRow r;
  r.leading = qstr(a.number);
  r.title = qstr(a.name);
  r.subtitle = qstr(subtitle);
  r.struck = !a.active;
  r.key = qstr(a.number);
  r.tappable = canEdit_ && !personal(a.kind);
  return r;
}

void AccountsPageModel::assignAll() {
  Store* s = store();
  if (!s) return;
  std::size_t count = 0;
  // The count is set inside the call, so it is announced only after success.
  if (storeCall(context_, [&] { count = s->assignAllPersonalAccounts(); }))
    context_->toast(
        qstr(counted(count, "Kontakt hat", "Kontakte haben") + " ein Personenkonto bekommen."));
}

void AccountsPageModel::importFile(const QUrl& file) {
  if (file.isEmpty()) return;
  if (std::optional<QByteArray> bytes = readChosenFile(context_, file)) importBytes(*bytes);
}

void AccountsPageModel::importBytes(const QByteArray& bytes) {
  Store* s = store();
  if (!s) return;
  Store::LedgerAccountImport result;
  if (!storeCall(context_, [&] {
        result = s->importLedgerAccounts(std::string_view(bytes.constData(), bytes.size()));
      }))
    return;
  const AccountImport& read = result.read;
  // A file without a single readable account changes the message: the first skipped line's text is
  // given as the reason, if there is one.
  if (read.accounts.empty()) {
    context_->toast(
        qstr("Keine Konten gelesen" + (read.skipped.empty() ? "" : ": " + read.skipped.front())),
        true);
    return;
  }
  // Three new accounts, one new name and two skipped lines read "3 neu, 1 Bezeichnung geändert, 2
  // Zeilen übersprungen." after the format.
  std::string text = read.format + ": " + std::to_string(result.added) + " neu, " +
                     counted(result.renamed, "Bezeichnung", "Bezeichnungen") + " geändert";
  if (!read.skipped.empty())
    text += ", " + counted(read.skipped.size(), "Zeile", "Zeilen") + " übersprungen";
  context_->toast(qstr(text + "."));
}

// ---- the account dialog ----

void LedgerAccountDialogModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Unlike the page, the dialog does not listen for changes of the store, so these do not touch an
  // edit in progress; start() reads afresh.
  context_ = context;
  emit storeContextChanged();
}

void LedgerAccountDialogModel::start(const QString& number) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  chart_ = s->company().chartOfAccounts;
  const AccountChart chart = AccountChart::of(s->company(), s->contacts);
  // A number the chart does not hold is treated like an empty one: the dialog then creates an
  // account.
  const LedgerAccount* found = number.isEmpty() ? nullptr : chart[ss(number)];
  isNew_ = found == nullptr;
  if (found) {
    // The chart lives only as long as this call, so the dialog works on a copy, which also leaves
    // the store untouched until save().
    work_ = found->copy();
    title_ = qstr("Sachkonto " + found->number);
  } else {
    work_ = LedgerAccount{};
    title_ = "Sachkonto anlegen";
  }
  // From here on the typed number lives in number_; work_.number keeps its old value.
  number_ = work_.number;
  emit changed();
}

// showRate follows from the kind, which is why setNumber() and setKind() emit changed and have the
// form read again.
QVariantMap LedgerAccountDialogModel::form() const {
  return {{"number", qstr(number_)},
          {"name", qstr(work_.name)},
          {"kind", qstr(name(work_.kind))},
          {"function", qstr(name(work_.function))},
          {"rate", work_.vatRate ? qstr(work_.vatRate->toString()) : QString()},
          {"active", work_.active},
          {"showRate", work_.kind == AccountKind::revenue || work_.kind == AccountKind::expense}};
}

QVariantList LedgerAccountDialogModel::kinds() const {
  QVariantList out;
  for (const auto& k : kAccountKinds)
    if (!personal(k.value)) out << QVariantMap{{"value", qstr(k.name)}, {"label", qstr(k.label)}};
  return out;
}

QVariantList LedgerAccountDialogModel::functions() const {
  QVariantList out;
  for (const auto& f : kAccountFunctions)
    out << QVariantMap{
        {"value", qstr(f.name)},
        {"label", f.value == AccountFunction::none ? QString("– keine –") : qstr(f.label)}};
  return out;
}

void LedgerAccountDialogModel::setNumber(const QString& text) {
  number_ = ss(text.trimmed());
  // The kind is derived anew from each typed number under the chart noted by start(), replacing
  // one chosen before.
  work_.kind = accountKindOf(number_, chart_);
  emit changed();
}

void LedgerAccountDialogModel::setName(const QString& text) { work_.name = ss(text); }

void LedgerAccountDialogModel::setKind(const QString& kind) {
  // An unknown or personal kind leaves the present one standing, whereas setFunction() falls back
  // to none for an unknown name.
  for (const auto& k : kAccountKinds)
    if (k.name == ss(kind) && !personal(k.value)) work_.kind = k.value;
  emit changed();
}

void LedgerAccountDialogModel::setFunction(const QString& function) {
  work_.function = AccountFunction::none;
  for (const auto& f : kAccountFunctions)
    if (f.name == ss(function)) work_.function = f.value;
  emit changed();
}

void LedgerAccountDialogModel::setRate(const QString& value) {
  // Empty text means an account without a rate, which form() gives back as an empty string.
  work_.vatRate = value.isEmpty() ? std::nullopt : parseDecimal(ss(value));
}

void LedgerAccountDialogModel::setActive(bool active) {
  work_.active = active;
  emit changed();
}

bool LedgerAccountDialogModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  Json map = work_.toJson();
  // work_ still carries the number from start(), so the typed one replaces it before the account
  // is built.
  map["number"] = number_;
  const LedgerAccount account = LedgerAccount::fromJson(map);
  // On failure finished is not emitted and the working copy stays as it is, so the user can
  // correct it and save again.
  if (!storeCall(context_, [&] { s->saveLedgerAccount(account); })) return false;
  emit finished();
  return true;
}

}  // namespace korvane::ui
